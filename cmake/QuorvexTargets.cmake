# Helpers that every folder uses to declare its library, its tests and its benchmarks.

set(QUORVEX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(QUORVEX_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
# What every test of the ThreadSanitizer build folder runs with: the suppressions of the libraries
# that are not built with it (tests/tsan.supp), and the longest history of accesses per thread, so
# that the earlier stack of a report is restored (a suppression can only match a stack it sees;
# with the default, gRPC's server threads lose theirs).
set(QUORVEX_TSAN_TEST_ENV
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp history_size=7")

# Compile options for our own code: warnings, and the sanitizers when asked for.
function(quorvex_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(QUORVEX_SANITIZE)
    target_compile_options(${target} PRIVATE ${QUORVEX_SANITIZE_FLAGS})
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(QUORVEX_TSAN)
    target_compile_options(${target} PRIVATE ${QUORVEX_TSAN_FLAGS})
    target_link_options(${target} PUBLIC -fsanitize=thread)
    # Programs only (a library takes no version script): the standard library's code stays the
    # program's own (cmake/tsan_local_std.map).
    target_link_options(${target} PUBLIC
        "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/tsan_local_std.map>")
  endif()
endfunction()

# Test code is compiled without optimisation: it is half the compile time of the suite's build
# at -O1, and the code under test keeps its own flags. (A later -O on the command line wins.)
# Every test file is compiled with -pthread, which some of their libraries ask for, and as
# position-independent code, which Qt asks for (a library gets -fPIC, a program -fPIE: the last
# option given wins), so that the precompiled headers, built once, hold for every test file.
function(quorvex_test_code_options target)
  target_compile_options(${target} PRIVATE -O0 -pthread -fPIC)
endfunction()

# quorvex_add_library(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library of one folder; the repository root is its include root, so headers are
# included as "folder/file.h".
function(quorvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # A folder's sources are compiled a few at a time as one file, so that the Qt and library
  # headers they share are parsed once per batch instead of once per source.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  quorvex_target_options(${name})
endfunction()

# quorvex_add_test(name SOURCES ... [LIBS ...] [GL] [QT] [ENV var=value ...] [TIMEOUT s])
# One GoogleTest binary registered with ctest.
#   QT: links the support main that creates a QApplication (offscreen platform unless GL).
#   GL: the test needs an OpenGL context; it runs on the xcb platform under the X server
#       that test.sh starts.
# Every test binary gets HOME, XDG_CONFIG_HOME and XDG_DATA_HOME of its own (set by the support mains).
function(quorvex_add_test name)
  cmake_parse_arguments(ARG "GL;QT" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT OR ARG_GL)
    target_link_libraries(${name} PRIVATE quorvex_test_main_qt)
  else()
    target_link_libraries(${name} PRIVATE quorvex_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  quorvex_target_options(${name})
  quorvex_test_code_options(${name})
  if(ARG_QT OR ARG_GL)
    target_precompile_headers(${name} REUSE_FROM quorvex_test_main_qt)
  else()
    target_precompile_headers(${name} REUSE_FROM quorvex_test_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(env "QUORVEX_TEST_NAME=${name}" "QUORVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_GL)
    list(APPEND env "QT_QPA_PLATFORM=xcb" "QUORVEX_TEST_GL=1")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(QUORVEX_TSAN)
    list(APPEND env ${QUORVEX_TSAN_TEST_ENV})
  endif()
  list(APPEND env ${ARG_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_GL)
    # The OpenGL tests are the long ones: a run without timings of its own (a new build folder)
    # starts them first, so that the short ones fill the cores at the end.
    set_tests_properties(${name} PROPERTIES LABELS gl COST 10)
  endif()
endfunction()

# quorvex_add_bench(name SOURCES ... [LIBS ...])
# A Google Benchmark binary; not registered with ctest (benchmarks measure, tests assert).
function(quorvex_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
  quorvex_target_options(${name})
endfunction()

# quorvex_check_areas(dir areas [other folders ...])
# Fails the configuration when a folder of `dir` holds a CMakeLists.txt but is neither one of
# `areas` nor one of the other folders named, so a new folder is added to the list, not skipped.
function(quorvex_check_areas dir areas)
  file(GLOB lists RELATIVE ${dir} ${dir}/*/CMakeLists.txt)
  foreach(list IN LISTS lists)
    get_filename_component(folder ${list} DIRECTORY)
    if(NOT folder IN_LIST areas AND NOT folder IN_LIST ARGN)
      message(FATAL_ERROR
        "${dir}/${folder} has a CMakeLists.txt but is not listed in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()

# quorvex_trim_autogen(dir)
# Turns AUTOMOC and AUTOUIC off for the targets of `dir` and its sub-folders whose sources need
# neither. Qt's code generation is switched on for every target, and each target it is on for
# gets a generation step and a (mostly empty) file to compile: minutes of a cold build for the
# many tests and tools that declare no Qt class. A target needs moc when a source, or the header
# of the same name beside a source, holds Q_OBJECT, Q_GADGET or Q_NAMESPACE; uic when a source
# includes a "ui_*.h" form or a form (.ui) is a source.
function(quorvex_trim_autogen dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(moc ${target} AUTOMOC)
    get_target_property(uic ${target} AUTOUIC)
    if(NOT moc AND NOT uic)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files "")
    set(needs_uic FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      if(path MATCHES "\\.ui$")
        set(needs_uic TRUE)
      endif()
      list(APPEND files ${path})
      get_filename_component(folder ${path} DIRECTORY)
      get_filename_component(stem ${path} NAME_WE)
      foreach(header ${stem}.h ${stem}.hpp ${stem}_p.h)
        list(APPEND files ${folder}/${header})
      endforeach()
    endforeach()
    set(needs_moc FALSE)
    foreach(file IN LISTS files)
      if(NOT EXISTS ${file} OR NOT file MATCHES "\\.(c|cc|cpp|cxx|h|hh|hpp)$")
        continue()
      endif()
      file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|include *[\"<]ui_")
      if(hits MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        set(needs_moc TRUE)
      endif()
      if(hits MATCHES "ui_")
        set(needs_uic TRUE)
      endif()
    endforeach()
    if(moc AND NOT needs_moc)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
    if(uic AND NOT needs_uic)
      set_target_properties(${target} PROPERTIES AUTOUIC OFF)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    quorvex_trim_autogen(${folder})
  endforeach()
endfunction()
