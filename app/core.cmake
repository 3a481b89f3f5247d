# The shell's pieces that need no controller: command line and safe geometry restore.
quorvex_add_library(qv_app_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_line_parse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safe_restore_geometry.cpp
  PUBLIC_DEPS Qt5::Widgets
)
