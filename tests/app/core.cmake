quorvex_add_test(app_core_test QT
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_dialog_hooks_test.cpp
LIBS qv_app_core
)
