# Helpers that every folder uses to declare its library, its tests and its benchmarks.

set(QUORVEX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# Compile options for our own code: warnings, and the sanitizers when asked for.
function(quorvex_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(QUORVEX_SANITIZE)
    target_compile_options(${target} PRIVATE ${QUORVEX_SANITIZE_FLAGS})
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# quorvex_add_library(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library of one folder; the repository root is its include root, so headers are
# included as "folder/file.h".
function(quorvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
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
  add_test(NAME ${name} COMMAND ${name})
  set(env "QUORVEX_TEST_NAME=${name}" "QUORVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_GL)
    list(APPEND env "QT_QPA_PLATFORM=xcb" "QUORVEX_TEST_GL=1")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${ARG_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_GL)
    set_tests_properties(${name} PROPERTIES LABELS gl)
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
