#!/usr/bin/env python3
"""tools/check_layers.py against small trees, one fault each.

Every case lays the files it names over one sound tree in a temporary folder (a CMake project of a
few files: a library in utils/, draw_widget/ over it, lens/ over that, the shell in app/, a test
and a benchmark helper) and runs the check on it in this process; the check configures the tree
into its own folder below it, once, and again only where a case changed a list. A faulty tree must
fail with the line the case names (file, line and the start of the text); a sound one must pass.
Each upward include or link a case lays in configures and builds with CMake (not every tree of a
case about the lists themselves builds). The check run is tools/check_layers.py beside
this tree, or the one named by the environment variable QUORVEX_CHECK_LAYERS (to try the cases on
another copy of the script).
"""

import contextlib
import io
import os
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("QUORVEX_CHECK_LAYERS") or os.path.join(HERE, "..", "..", "tools",
                                                                   "check_layers.py")

AREAS = ("utils proto quorvex_data_lib data_server channels shifts data scripts settings "
         "openGL_primitives areas data_draw draw_widget widgets preferences shift_tune lens "
         "notebook known_data show_video app")

HEAD = "cmake_minimum_required(VERSION 3.22)\nproject(Tree LANGUAGES CXX)\n"
# The root list after its QUORVEX_AREAS: the helpers from cmake/, then the folders added as CMake
# adds them.
ROOT_WALK = ("list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/cmake)\n"
             "include(QuorvexTargets)\n"
             "set(folders utils draw_widget lens app)\n"
             "foreach(area IN LISTS folders)\n  add_subdirectory(${area})\nendforeach()\n"
             "add_subdirectory(tests)\nadd_subdirectory(bench)\n")
# The helpers, as cmake/QuorvexTargets.cmake writes them (a library of unity sources, its folder's
# root the include root).
TARGETS_CMAKE = """function(quorvex_target_options target)
  target_compile_options(${target} PRIVATE -Wall)
endfunction()
function(quorvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  quorvex_target_options(${name})
endfunction()
function(quorvex_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorvex_test_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  quorvex_target_options(${name})
endfunction()
"""
ROOT = HEAD + f"set(QUORVEX_AREAS {AREAS})\n" + ROOT_WALK

SOUND = {
    "CMakeLists.txt": ROOT,
    "cmake/QuorvexTargets.cmake": TARGETS_CMAKE,
    "utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n",
    "utils/text.h": "#pragma once\nint text();\n",
    "utils/text.cpp": '#include "utils/text.h"\nint text() { return 1; }\n',
    "draw_widget/CMakeLists.txt":
        "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n",
    "draw_widget/view.h": "#pragma once\n#include <string>\n",
    "draw_widget/view.cpp": '#include "draw_widget/view.h"\n#include "utils/text.h"\n',
    "lens/CMakeLists.txt": "quorvex_add_library(qv_lens SOURCES lens.cpp PUBLIC_DEPS qv_draw_widget)\n",
    "lens/lens.h": "#pragma once\n",
    "lens/lens.cpp": '#include "lens/lens.h"\n#include <draw_widget/view.h>\n',
    "app/CMakeLists.txt":
        "quorvex_add_library(qv_app SOURCES application.cpp PUBLIC_DEPS qv_lens)\n",
    "app/application.h": "#pragma once\n",
    "app/application.cpp": '#include "app/application.h"\n#include "lens/lens.h"\n',
    "tests/CMakeLists.txt": "add_library(quorvex_test_main STATIC support/test_main.cpp)\n"
                            "quorvex_target_options(quorvex_test_main)\nadd_subdirectory(lens)\n",
    "tests/support/test_main.cpp": "int main() { return 0; }\n",
    "tests/lens/CMakeLists.txt": "quorvex_add_test(lens_test SOURCES lens_test.cpp LIBS qv_lens)\n",
    "tests/lens/lens_test.cpp": '#include "lens/lens.h"\n',
    "bench/CMakeLists.txt": "add_library(qv_bench_main STATIC bench_main.cpp)\n",
    "bench/bench_main.cpp": "int main() { return 0; }\n",
}

# A Designer form whose custom widget's header is app/application.h (uic includes it).
FORM = """<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Lens</class>
 <widget class="QWidget" name="Lens">
  <widget class="View" name="view"/>
 </widget>
 <customwidgets>
  <customwidget>
   <class>View</class>
   <extends>QWidget</extends>
   <header>app/application.h</header>
  </customwidget>
 </customwidgets>
</ui>
"""

UTILS_ABOVE = "utils/text.cpp:2: utils/ includes lens/lens.h of lens/, which lies above it"
VIEW_LINKS_LENS = "qv_draw_widget of draw_widget/ links qv_lens of lens/, which lies above it"

# (what the case shows, files laid over the sound tree, the start of the line the check must
# give, or None when the tree is sound).
CASES = [
    ("a sound tree passes", {}, None),
    # Includes.
    ("a lower folder includes a higher one",
     {"utils/text.cpp": '#include "utils/text.h"\n#include "lens/lens.h"\n'}, UTILS_ABOVE),
    ("an angle-bracket include of a higher folder",
     {"draw_widget/view.cpp": '#include <lens/lens.h>\n'},
     "draw_widget/view.cpp:1: draw_widget/ includes lens/lens.h of lens/, which lies above it"),
    ("a target includes a header of a target it does not link",
     {"lens/CMakeLists.txt": "quorvex_add_library(qv_lens SOURCES lens.cpp PUBLIC_DEPS qv_utils)\n"},
     "lens/lens.cpp:2: qv_lens includes draw_widget/view.h of qv_draw_widget, which it does not "
     "link"),
    ("a test includes a header of a target it does not link",
     {"tests/lens/lens_test.cpp": '#include "app/application.h"\n'},
     "tests/lens/lens_test.cpp:1: lens_test includes app/application.h of qv_app"),
    ("a Designer form's custom widget counts as an include",
     {"lens/CMakeLists.txt":
          "quorvex_add_library(qv_lens SOURCES lens.cpp lens.ui PUBLIC_DEPS qv_draw_widget)\n",
      "lens/lens.ui": FORM},
     "lens/lens.ui:11: lens/ includes app/application.h of app/, which lies above it"),
    ("a header that belongs to no target", {"utils/stray.h": "#pragma once\n"},
     "utils/stray.h:1: belongs to no target"),
    ("an include through a macro counts",
     {"draw_widget/view.cpp": '#define HEADER "lens/lens.h"\n#include HEADER\n'},
     "draw_widget/view.cpp:2: draw_widget/ includes lens/lens.h of lens/, which lies above it"),
    ("an include path of a folder of the tree leads where it leads",
     {"tests/lens/CMakeLists.txt":
          "quorvex_add_test(lens_test SOURCES lens_test.cpp LIBS qv_lens)\n"
          "target_include_directories(lens_test PRIVATE ${PROJECT_SOURCE_DIR}/app)\n",
      "tests/lens/lens_test.cpp": '#include "application.h"\n'},
     "tests/lens/lens_test.cpp:1: lens_test includes app/application.h of qv_app, which it does "
     "not link"),
    ("an include in a block comment counts for nothing",
     {"utils/text.cpp": '#include "utils/text.h"\n/* once:\n#include "lens/lens.h"\n*/\n'},
     None),
    ("an include in #if 0 counts for nothing",
     {"utils/text.cpp": '#include "utils/text.h"\n#if 0\n#include "lens/lens.h"\n#endif\n'},
     None),
    ("an include in the #else of #if 0 counts",
     {"utils/text.cpp": '#if 0\n#include "utils/text.h"\n#else\n#include "lens/lens.h"\n#endif\n'},
     "utils/text.cpp:4: utils/ includes lens/lens.h"),
    ("an include under #ifdef of a macro the build defines counts",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "target_compile_definitions(qv_utils PRIVATE WITH_LENS)\n",
      "utils/text.cpp": '#ifdef WITH_LENS\n#include "lens/lens.h"\n#endif\n'},
     "utils/text.cpp:2: utils/ includes lens/lens.h"),
    ("an include under #ifdef of a macro nothing defines counts for nothing",
     {"utils/text.cpp": '#include "utils/text.h"\n#ifdef WITH_LENS\n#include "lens/lens.h"\n'
                        '#endif\n'},
     None),
    ("a comment mark in a string is no comment",
     {"utils/text.cpp": 'const char* glob = "*/*";\n#include "lens/lens.h"\n'}, UTILS_ABOVE),
    ("an include line inside a raw string is text",
     {"utils/text.cpp": '#include "utils/text.h"\nconst char* usage = R"(\n#include "lens/lens.h"\n'
                        ')";\n'},
     None),
    ("an include spelled with the digraph %:",
     {"utils/text.cpp": '#include "utils/text.h"\n%:include "lens/lens.h"\n'}, UTILS_ABOVE),
    ("an include whose directive a backslash splits",
     {"utils/text.cpp": '#include "utils/text.h"\n#inc\\\nlude "lens/lens.h"\n'},
     "utils/text.cpp:3: utils/ includes lens/lens.h of lens/, which lies above it"),
    ("-I<folder> among the compile options",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "target_compile_options(qv_utils PRIVATE\n"
                              "  -I${PROJECT_SOURCE_DIR}/lens)\n",
      "utils/text.cpp": '#include "utils/text.h"\n#include "lens.h"\n'}, UTILS_ABOVE),
    ("INCLUDE_DIRECTORIES of one source file",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "set_source_files_properties(text.cpp PROPERTIES\n"
                              "  INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/lens)\n",
      "utils/text.cpp": '#include "utils/text.h"\n#include "lens.h"\n'}, UTILS_ABOVE),
    ("a precompiled header of a higher folder",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "target_precompile_headers(qv_utils PRIVATE <lens/lens.h>)\n"},
     "utils/CMakeLists.txt:2: utils/ includes lens/lens.h of lens/, which lies above it"),
    # Links.
    ("a helper's deps link a higher folder",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("target_link_libraries links a higher folder",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "target_link_libraries(qv_utils PRIVATE qv_app)\n"},
     "utils/CMakeLists.txt:1: qv_utils of utils/ links qv_app of app/, which lies above it"),
    ("a library links a test's target",
     {"lens/CMakeLists.txt": "quorvex_add_library(qv_lens SOURCES lens.cpp\n"
                             "  PUBLIC_DEPS qv_draw_widget quorvex_test_main)\n"},
     "lens/CMakeLists.txt:1: qv_lens of lens/ links quorvex_test_main of tests/, which is no "
     "library"),
    ("a library links a benchmark's target",
     {"lens/CMakeLists.txt":
          "quorvex_add_library(qv_lens SOURCES lens.cpp PUBLIC_DEPS qv_draw_widget\n"
          "  qv_bench_main)\n"},
     "lens/CMakeLists.txt:1: qv_lens of lens/ links qv_bench_main of bench/, which is no library"),
    ("the lower target of a folder links the higher",
     {"lens/CMakeLists.txt":
          "quorvex_add_library(qv_lens SOURCES lens.cpp PUBLIC_DEPS qv_draw_widget qv_lens_ui)\n"
          "quorvex_add_library(qv_lens_ui SOURCES lens_ui.cpp PUBLIC_DEPS qv_lens)\n",
      "lens/lens_ui.cpp": '#include "lens/lens.h"\n'},
     "lens/CMakeLists.txt:1: qv_lens links qv_lens_ui, which is declared after it in lens/"),
    ("an ALIAS of a higher target, declared in the root list",
     {"CMakeLists.txt": ROOT + "add_library(quorvex::lens ALIAS qv_lens)\n",
      "draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils quorvex::lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("an ALIAS of a lower target used above it",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "add_library(quorvex::utils ALIAS qv_utils)\n",
      "draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS quorvex::utils)\n"},
     None),
    ("an INTERFACE library of cmake/ that links a higher folder",
     {"cmake/QuorvexTargets.cmake": TARGETS_CMAKE + "add_library(quorvex_extras INTERFACE)\n"
                                    "target_link_libraries(quorvex_extras INTERFACE qv_lens)\n",
      "utils/CMakeLists.txt":
          "quorvex_add_library(qv_utils SOURCES text.cpp PRIVATE_DEPS quorvex_extras)\n"},
     "utils/CMakeLists.txt:1: qv_utils of utils/ links qv_lens of lens/ through quorvex_extras, "
     "which lies above it"),
    ("a link list grown by string(APPEND)",
     {"draw_widget/CMakeLists.txt":
          "set(deps qv_utils)\nstring(APPEND deps \";qv_lens\")\n"
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS ${deps})\n"},
     "draw_widget/CMakeLists.txt:3: " + VIEW_LINKS_LENS),
    ("a link by cmake_language(DEFER CALL)",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "cmake_language(DEFER CALL target_link_libraries qv_draw_widget PRIVATE qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("a link by cmake_language(CALL)",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "cmake_language(CALL target_link_libraries qv_draw_widget PRIVATE qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("a link to a higher library's file",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "target_link_libraries(qv_utils PRIVATE\n"
                              "  ${PROJECT_BINARY_DIR}/lens/libqv_lens.a)\n"},
     "utils/CMakeLists.txt:2: qv_utils of utils/ links qv_lens of lens/ (its library file), which "
     "lies above it"),
    ("the objects of a higher target among the sources",
     {"utils/CMakeLists.txt":
          "quorvex_add_library(qv_utils SOURCES text.cpp $<TARGET_OBJECTS:qv_app>)\n"},
     "utils/CMakeLists.txt:1: qv_utils of utils/ links qv_app of app/ (its objects), which lies "
     "above it"),
    ("a link list overwritten by get_property",
     {"draw_widget/CMakeLists.txt":
          "set(deps qv_utils)\nset_property(DIRECTORY PROPERTY view_deps qv_lens)\n"
          "get_property(deps DIRECTORY PROPERTY view_deps)\n"
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS ${deps})\n"},
     "draw_widget/CMakeLists.txt:4: " + VIEW_LINKS_LENS),
    ("a relative include() is read from its list's folder",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "include(extra.cmake)\n",
      "draw_widget/extra.cmake": "\ntarget_link_libraries(qv_draw_widget PRIVATE qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("a relative include() declares a target",
     {"utils/CMakeLists.txt": "include(parts.cmake)\n",
      "utils/parts.cmake": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"},
     None),
    ("a configuration that fails names CMake's place",
     {"utils/CMakeLists.txt": "quorvex_add_library(qv_utils SOURCES text.cpp)\n"
                              "include(missing.cmake)\n"},
     "utils/CMakeLists.txt:2: the configuration fails: include: include could not find"),
    ("$<BUILD_INTERFACE:...> in a link list",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp\n"
          "  PUBLIC_DEPS qv_utils $<BUILD_INTERFACE:qv_lens>)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("$<$<BOOL:1>:...> in a link list",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "target_link_libraries(qv_draw_widget PRIVATE $<$<BOOL:1>:qv_lens>)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("list(APPEND) before the helper",
     {"draw_widget/CMakeLists.txt":
          "set(deps qv_utils)\nlist(APPEND deps qv_lens)\n"
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS ${deps})\n"},
     "draw_widget/CMakeLists.txt:3: " + VIEW_LINKS_LENS),
    ("link_libraries() before the helper",
     {"draw_widget/CMakeLists.txt":
          "link_libraries(qv_lens)\n"
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"},
     "draw_widget/CMakeLists.txt:2: " + VIEW_LINKS_LENS),
    ("a link list made by string(CONCAT)",
     {"draw_widget/CMakeLists.txt":
          "string(CONCAT deps qv_ lens)\n"
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils ${deps})\n"},
     "draw_widget/CMakeLists.txt:2: " + VIEW_LINKS_LENS),
    ("a link list made by list(TRANSFORM)",
     {"draw_widget/CMakeLists.txt":
          "set(deps lens)\nlist(TRANSFORM deps PREPEND qv_)\n"
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils ${deps})\n"},
     "draw_widget/CMakeLists.txt:3: " + VIEW_LINKS_LENS),
    ("links set as a property",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "set_property(TARGET qv_draw_widget APPEND PROPERTY LINK_LIBRARIES qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("link_libraries() holds in the folders below",
     {"draw_widget/CMakeLists.txt": "link_libraries(qv_lens)\nadd_subdirectory(part)\n",
      "draw_widget/part/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES ../view.cpp PUBLIC_DEPS qv_utils)\n"},
     "draw_widget/part/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("a function of the lists that links",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "function(more_links)\n  target_link_libraries(qv_draw_widget PRIVATE ${ARGN})\n"
          "endfunction()\nmore_links(qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("a helper of cmake/ that links is named where it is called",
     {"cmake/QuorvexTargets.cmake": TARGETS_CMAKE + "function(quorvex_link_more target)\n"
                                    "  target_link_libraries(${target} PRIVATE ${ARGN})\n"
                                    "endfunction()\n",
      "draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "quorvex_link_more(qv_draw_widget qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    # Comments and quotes in the lists.
    ("a # in a quoted argument is text, not a comment",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          'message(STATUS "see issue #41")\n'
          "target_link_libraries(qv_draw_widget PRIVATE qv_lens)\n"},
     "draw_widget/CMakeLists.txt:1: " + VIEW_LINKS_LENS),
    ("a bracket comment counts for nothing to its end",
     {"draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils)\n"
          "#[[ Before the lens moved up:\n"
          "target_link_libraries(qv_draw_widget PRIVATE qv_lens)\n]]\n"},
     None),
    # The folders as CMake adds them.
    ("a variable of the root list holds in the folders it adds after it",
     {"CMakeLists.txt": HEAD + f"set(QUORVEX_AREAS {AREAS})\nset(base qv_utils)\n" + ROOT_WALK
                        + "set(base qv_app)\n",
      "draw_widget/CMakeLists.txt":
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS ${base})\n"},
     None),
    ("link_libraries() holds in a folder its list adds from elsewhere",
     {"lens/CMakeLists.txt":
          "quorvex_add_library(qv_lens SOURCES lens.cpp PUBLIC_DEPS qv_draw_widget)\n"
          "link_libraries(qv_app)\nadd_subdirectory(../utils/extra utils_extra)\n",
      "utils/extra/CMakeLists.txt": "quorvex_add_library(qv_utils_extra SOURCES extra.cpp)\n",
      "utils/extra/extra.cpp": "int extra() { return 0; }\n"},
     "utils/extra/CMakeLists.txt:1: qv_utils_extra of utils/ links qv_app of app/, which lies "
     "above it"),
    ("link_libraries() of an added folder holds not in the list that added it",
     {"CMakeLists.txt": HEAD + f"set(QUORVEX_AREAS {AREAS})\n"
                        + ROOT_WALK.replace("draw_widget lens", "lens draw_widget"),
      "lens/CMakeLists.txt":
          "quorvex_add_library(qv_lens SOURCES lens.cpp PUBLIC_DEPS qv_draw_widget)\n"
          "add_subdirectory(tools)\n",
      "lens/tools/CMakeLists.txt":
          "link_libraries(qv_lens)\nquorvex_add_library(qv_lens_tools SOURCES tools.cpp)\n",
      "lens/tools/tools.cpp": '#include "lens/lens.h"\n'},
     None),
    ("set(... PARENT_SCOPE) in an added folder holds in the list that added it",
     {"draw_widget/CMakeLists.txt":
          "add_subdirectory(part)\n"
          "quorvex_add_library(qv_draw_widget SOURCES view.cpp PUBLIC_DEPS qv_utils ${more})\n",
      "draw_widget/part/CMakeLists.txt": "set(more qv_lens PARENT_SCOPE)\n"},
     "draw_widget/CMakeLists.txt:2: " + VIEW_LINKS_LENS),
    ("a list that no add_subdirectory() reaches is named",
     {"utils/extra/CMakeLists.txt": "quorvex_add_library(qv_utils_extra SOURCES extra.cpp)\n",
      "utils/extra/extra.cpp": "int extra() { return 0; }\n"},
     "utils/extra/CMakeLists.txt:1: is added by no add_subdirectory()"),
    ("the lists of a loop over a list that is not set are named",
     {"CMakeLists.txt": HEAD + f"set(QUORVEX_AREAS {AREAS})\n"
                        + ROOT_WALK.replace("IN LISTS folders", "IN LISTS unknown_folders")},
     "utils/CMakeLists.txt:1: is added by no add_subdirectory()"),
    # The folder list.
    ("QUORVEX_AREAS out of the order",
     {"CMakeLists.txt": HEAD + "set(QUORVEX_AREAS\n"
                        + AREAS.replace("lens notebook", "notebook lens").replace(" ", "\n")
                        + ")\n" + ROOT_WALK},
     "CMakeLists.txt:20: QUORVEX_AREAS lists"),
]


def load_check():
    """The check as a module of its own, run from its file (it is a script, not a package)."""
    module = types.ModuleType("check_layers")
    module.__file__ = str(SCRIPT)
    sys.modules["check_layers"] = module
    with open(SCRIPT, encoding="utf-8") as source:
        exec(compile(source.read(), str(SCRIPT), "exec"), module.__dict__)
    return module


def write(root, path, text):
    """Writes `text` at `path` below `root`; returns the folders it had to make, deepest last."""
    made, folder = [], os.path.dirname(os.path.join(root, path))
    while not os.path.isdir(folder):
        made.insert(0, folder)
        folder = os.path.dirname(folder)
    for folder in made:
        os.mkdir(folder)
    with open(os.path.join(root, path), "w") as f:
        f.write(text)
    return made


class CheckLayersTest(unittest.TestCase):
    # One sound tree for all the cases: each lays its files over it and takes them back after.
    @classmethod
    def setUpClass(cls):
        cls.check = load_check()
        cls.folder = tempfile.TemporaryDirectory()
        for path, text in SOUND.items():
            write(cls.folder.name, path, text)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_check(self, files):
        root = self.folder.name
        made = []
        try:
            for path, text in files.items():
                made += write(root, path, text)
            stderr = io.StringIO()
            argv = sys.argv
            sys.argv = ["check_layers.py", root]
            try:
                with contextlib.redirect_stderr(stderr), contextlib.redirect_stdout(stderr):
                    status = self.check.main()
            finally:
                sys.argv = argv
        finally:
            for path in files:
                if path in SOUND:
                    write(root, path, SOUND[path])
                else:
                    os.remove(os.path.join(root, path))
            for folder in reversed(made):
                os.rmdir(folder)
        return status, stderr.getvalue()

    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name):
                status, output = self.run_check(files)
                if expected is None:
                    self.assertEqual((status, output), (0, ""))
                else:
                    self.assertEqual(status, 1, output)
                    lines = output.splitlines()
                    self.assertTrue(any(line.startswith(expected) for line in lines),
                                    f"no line starting {expected!r} in:\n{output}")


if __name__ == "__main__":
    unittest.main()
