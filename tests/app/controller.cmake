# Tests of the controller, the main window and the status bar, and the end-to-end run of the
# program. Built once qv_app is.
if(NOT TARGET qv_app OR NOT TARGET quorvex_data_server_lib)
  return()
endif()

set(CMAKE_AUTOMOC ON)

quorvex_add_test(test_app_status_bar QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_status_bar.cpp
  LIBS qv_app
)

quorvex_add_test(test_app_controller GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_main_window_form.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
  LIBS qv_app quorvex_data_server_lib
)

find_package(X11 QUIET)
if(X11_FOUND)
  quorvex_add_test(test_app_end_to_end GL
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test_end_to_end.cpp
      ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
    LIBS quorvex_data_server_lib qv_settings Qt5::Widgets X11::X11
  )
  target_compile_definitions(test_app_end_to_end PRIVATE
    QUORVEX_APP_BIN="$<TARGET_FILE:quorvex>")
  add_dependencies(test_app_end_to_end quorvex)
endif()
