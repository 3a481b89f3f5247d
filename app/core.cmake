# The shell's piece that needs no controller: the dialog hooks.
quorvex_add_library(qv_app_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dialog_hooks.cpp
  PUBLIC_DEPS Qt5::Widgets
)
