# Tests of the controller, the main window and the status bar, and the end-to-end run of the
# program.

set(CMAKE_AUTOMOC ON)

quorvex_add_test(app_status_bar_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_status_bar_test.cpp
  LIBS qv_app
)

quorvex_add_test(app_controller_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_controller_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_main_window_form_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_hostile_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_block_length_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_unreadable_blocks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/notice_checks.h
  LIBS qv_app quorvex_data_server_lib Qt5::Test
)

# The window tests move windows and the end-to-end test finds, grabs and closes the program's
# through an X connection of their own.
find_package(X11 REQUIRED)

# The band panel, the lens window and the stored window states, each case starting the
# controller (often several times): a binary of its own, so that ctest runs it beside the one
# above.
quorvex_add_test(app_windows_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_band_panel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_lens_wiring_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_window_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
  LIBS qv_app quorvex_data_server_lib Qt5::Test X11::X11
)

# A server slow at one method, each case holding its calls: a binary of its own, so that ctest
# runs it beside the others.
quorvex_add_test(app_slow_server_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_slow_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
  LIBS qv_app quorvex_data_server_lib Qt5::Test
)

quorvex_add_test(app_known_data_video_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_known_data_video_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
  LIBS qv_app quorvex_data_server_lib Qt5::Test
)

quorvex_add_test(app_end_to_end_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_end_to_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
  LIBS quorvex_data_server_lib qv_data qv_settings Qt5::Widgets X11::X11
)
target_compile_definitions(app_end_to_end_test PRIVATE
  QUORVEX_APP_BIN="$<TARGET_FILE:quorvex>")
add_dependencies(app_end_to_end_test quorvex)

quorvex_add_test(app_shift_tune_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_shift_tune_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
  LIBS qv_app quorvex_data_server_lib
)
set_target_properties(app_shift_tune_test PROPERTIES AUTOUIC OFF)

quorvex_add_test(app_localization_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_localization_test.cpp
  LIBS qv_app
)

quorvex_add_test(app_russian_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_russian_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/notice_checks.h
  LIBS qv_app quorvex_data_server_lib Qt5::Test
)

quorvex_add_test(app_notebook_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_notebook_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
  LIBS qv_app quorvex_data_server_lib Qt5::Test
)

# A whole session with the client's seam for calls that wait on the GUI thread armed.
quorvex_add_test(app_no_blocking_session_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_no_blocking_session_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
  LIBS qv_app quorvex_data_server_lib Qt5::Test
)
