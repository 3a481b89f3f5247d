# The controller, the main window, the status bar (qv_app) and the program itself (quorvex).
set(QV_APP_DEPS
  qv_utils qv_images qv_settings qv_widgets qv_draw_widget qv_areas qv_data qv_shifts qv_scripts
  qv_scripts_editor qv_guarded qv_shift_tune qv_areas_widget qv_notebook qv_lens qv_preferences
  qv_known_data qv_show_video
)

set(CMAKE_AUTOMOC ON)

# The built-in translations: the checked-in catalogues compiled by lrelease, served under
# ":/translations" by their language names without extension.
qt5_add_translation(QV_TRANSLATIONS
  ${PROJECT_SOURCE_DIR}/resources/translations/en_EN.ts
  ${PROJECT_SOURCE_DIR}/resources/translations/ru_RU.ts)
set(QV_TRANSLATIONS_QRC ${CMAKE_CURRENT_BINARY_DIR}/translations.qrc)
file(WRITE ${QV_TRANSLATIONS_QRC}.in
  "<RCC>\n  <qresource prefix=\"/translations\">\n"
  "    <file alias=\"en_EN\">${CMAKE_CURRENT_BINARY_DIR}/en_EN.qm</file>\n"
  "    <file alias=\"ru_RU\">${CMAKE_CURRENT_BINARY_DIR}/ru_RU.qm</file>\n"
  "  </qresource>\n</RCC>\n")
configure_file(${QV_TRANSLATIONS_QRC}.in ${QV_TRANSLATIONS_QRC} COPYONLY)

quorvex_add_library(qv_app
  SOURCES
    ${QV_TRANSLATIONS}
    ${QV_TRANSLATIONS_QRC}
    ${CMAKE_CURRENT_SOURCE_DIR}/localization.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/localization.h
    ${CMAKE_CURRENT_SOURCE_DIR}/application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/application_opening.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/application_view.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/application_dialogs.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/opening_job.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/opening_job.h
    ${CMAKE_CURRENT_SOURCE_DIR}/mainwindow.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/status_bar.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/read_out_label.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/notice_label.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/main_window_form.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/application.h
    ${CMAKE_CURRENT_SOURCE_DIR}/application_guarded.h
    ${CMAKE_CURRENT_SOURCE_DIR}/mainwindow.h
    ${CMAKE_CURRENT_SOURCE_DIR}/status_bar.h
    ${CMAKE_CURRENT_SOURCE_DIR}/read_out_label.h
    ${CMAKE_CURRENT_SOURCE_DIR}/notice_label.h
  PUBLIC_DEPS ${QV_APP_DEPS} Qt5::Widgets fmt::fmt
)

add_executable(quorvex ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(quorvex PRIVATE qv_app)
quorvex_target_options(quorvex)
