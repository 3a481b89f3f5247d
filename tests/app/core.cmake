quorvex_add_test(app_core_test QT
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_command_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_safe_restore_geometry_test.cpp
  LIBS qv_app_core
)
