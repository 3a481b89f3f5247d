# The controller, the main window, the status bar (qv_app) and the program itself (quorvex).
# Built once every library it stands on is part of the tree.
set(QV_APP_DEPS qv_app_core qv_settings qv_widgets qv_draw_widget qv_areas qv_data qv_scripts)
list(APPEND QV_APP_DEPS qv_known_data qv_show_video)
set(qv_app_missing "")
foreach(dep IN LISTS QV_APP_DEPS)
  if(NOT TARGET ${dep})
    list(APPEND qv_app_missing ${dep})
  endif()
endforeach()
if(qv_app_missing)
  message(STATUS "qv_app is not built yet: waiting for ${qv_app_missing}")
  return()
endif()

set(CMAKE_AUTOMOC ON)
quorvex_add_library(qv_app
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/dialog_hooks.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/mainwindow.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/status_bar.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/main_window_form.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/application.h
    ${CMAKE_CURRENT_SOURCE_DIR}/mainwindow.h
    ${CMAKE_CURRENT_SOURCE_DIR}/status_bar.h
  PUBLIC_DEPS ${QV_APP_DEPS} Qt5::Widgets fmt::fmt
)

add_executable(quorvex ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(quorvex PRIVATE qv_app)
quorvex_target_options(quorvex)
