// The interface in Russian, as a user whose stored language is Russian sees it: the controller
// installs its own translator at start, every window is opened the way the user opens it, and the
// texts the widgets show (titles, labels, buttons, actions, menus, list entries, header sections,
// tool tips) are compared with the Russian texts of the catalogue. A translation that is wrong, or
// lost because its class or form context changed, shows here as the wrong text or as English.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QPushButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include "app/localization.h"
#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "controller_fixture.h"
#include "notice_checks.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_notebook.h"
#include "known_data/known_data_list_dlg.h"
#include "lens/lens_ultrasound.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_dlg.h"
#include "notebook/notebook_model.h"
#include "preferences/settings_dialog.h"
#include "shift_tune/shift_tune_dlg.h"
#include "show_video/show_video_dlg.h"
#include "support/answer_later.h"
#include "support/note_editor_save.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "widgets/ruler_widget.h"

namespace {

enum class What
{
  Title,      // the window's title, or a menu's
  Text,       // an action's, button's or label's text, a menu's title
  ToolTip,    // as the user reads it (HTML shown as text)
  Item,       // entry `index` of a combo box
  Section,    // horizontal header section `index` of a table
  Tab,        // tab `index` of a tab widget
  FormLabel,  // the form label of the field named by the object
  Units,      // a ruler's units caption
  Shown,      // somewhere in the window, whatever widget shows it
};

// object: an object name, "parent/child" to tell apart children of one name, "" for the window.
// russian: the text expected; one starting with '~' is a pattern for the whole text.
struct Expect
{
  const char* window;
  const char* object;
  What what;
  int index;
  const char* russian;
};

// clang-format off
const Expect kExpected[] = {
    // Main window: actions, tool tips and menus (context "MainWindow"), the orientation texts the
    // controller sets ("Application"), the tool bar's choosers.
    {"main", "actionOpen", What::Text, 0, "Открыть локальный паспорт"},
    {"main", "actionPreferences", What::Text, 0, "Настройки"},
    {"main", "actionQuit", What::Text, 0, "Выход"},
    {"main", "actionAbout", What::Text, 0, "О программе"},
    {"main", "actionShift", What::Text, 0, "Сведение"},
    {"main", "actionShiftAlt", What::Text, 0, "Алт. Сведение"},
    {"main", "actionShiftGroup", What::Text, 0, "Груп. Сведение"},
    {"main", "actionPageNext", What::Text, 0, "След. страница"},
    {"main", "actionPagePrev", What::Text, 0, "Пред. страница"},
    {"main", "actionZoomIn", What::Text, 0, "Увеличить"},
    {"main", "actionZoomOut", What::Text, 0, "Уменьшить"},
    {"main", "actionClose", What::Text, 0, "Закрыть"},
    {"main", "actionShowLensUS", What::Text, 0, "Показать лупу"},
    {"main", "actionShowLensUS", What::ToolTip, 0, "Показать лупу"},
    {"main", "actionOrientation", What::Text, 0, "~Котлом|Дизелем"},
    {"main", "actionOrientation", What::ToolTip, 0, "~Ориентация вагона: (Котлом|Дизелем)"},
    {"main", "actionTuneShifts", What::Text, 0, "Настройка Сведения"},
    {"main", "actionEditScriptGetDepth", What::Text, 0, "Редактировать скрипт глубины"},
    {"main", "actionDataModeRaster", What::Text, 0, "Растр"},
    {"main", "actionDataModeFront", What::Text, 0, "Фронт"},
    {"main", "actionDataModeMax", What::Text, 0, "Макс"},
    {"main", "actionDataModeAbsMax", What::Text, 0, "АбсМакс"},
    {"main", "actionLanguage", What::Text, 0, "Язык..."},
    {"main", "actionAmplFilterIncrease", What::Text, 0, "Увеличить"},
    {"main", "actionAmplFilterDecrease", What::Text, 0, "Уменьшить"},
    {"main", "actionAmplFilterReset", What::Text, 0, "Сбросить"},
    {"main", "actionEditHotKey", What::Text, 0, "Горячие клавиши"},
    {"main", "actionRailAll", What::Text, 0, "Обе нити"},
    {"main", "actionRailAll", What::ToolTip, 0, "Показать обе нити"},
    {"main", "actionRailLeft", What::Text, 0, "Левая нить"},
    {"main", "actionRailLeft", What::ToolTip, 0, "Показать левую нить"},
    {"main", "actionRailRight", What::Text, 0, "Правая нить"},
    {"main", "actionRailRight", What::ToolTip, 0, "Показать правую нить"},
    {"main", "actionTrendAll", What::Text, 0, "Все направления"},
    {"main", "actionTrendForward", What::Text, 0, "Наезжающие"},
    {"main", "actionTrendBackward", What::Text, 0, "Отъезжающие"},
    {"main", "actionKnownDataList", What::Text, 0, "Список известных записей"},
    {"main", "actionShowNotebook", What::Text, 0, "Показать ЗК"},
    {"main", "actionShowVideo", What::Text, 0, "Показать видео"},
    {"main", "menuFile", What::Title, 0, "Файл"},
    {"main", "menuRecent", What::Title, 0, "Недавние..."},
    {"main", "menuAbout", What::Title, 0, "Справка"},
    {"main", "menuView", What::Title, 0, "Вид"},
    {"main", "menuMove", What::Title, 0, "Перемещение"},
    {"main", "menuShifts", What::Title, 0, "Сведение"},
    {"main", "menuDataMode", What::Title, 0, "Режим данных"},
    {"main", "menuAmpl_Filter", What::Title, 0, "Фильтр амплитуды"},
    {"main", "menuRail", What::Title, 0, "Фильтр каналов"},
    {"main", "menuSettings", What::Title, 0, "Настройки"},
    {"main", "", What::Shown, 0, "Масштаб:"},
    {"main", "", What::Shown, 0, "Ампл:"},
    {"main", "", What::Shown, 0, "~\\d+ (мм|м|км)"},
    // The processing-mode chooser.
    {"main", "", What::Shown, 0, "АбсМакс"},
    {"main", "", What::Shown, 0, "Фронт"},
    // Status bar read-outs of a cursor position ("StatusBar").
    {"status", "path", What::Text, 0, "~\\d+ км \\d+\\.\\d м"},
    {"status", "side", What::Text, 0, "~(Левая|Правая) - (Сверху|Снизу)"},
    {"status", "delay", What::Text, 0, "40 мкс"},
    {"status", "depth", What::Text, 0, "~-?\\d+ мм"},
    // Band panel ("AreaItemWidget").
    {"panel", "", What::Shown, 0, "Перетащить полосу"},
    {"panel", "", What::Shown, 0, "Настройка сведения"},
    {"panel", "", What::Shown, 0, "Симметрично по нитям"},
    // The data view's context menu over a mark ("DrawDataWidget") and a mark's description
    // ("draw_widget::DrawNotebook").
    {"view menu", "", What::Shown, 0, "Удалить запись ЗК"},
    {"view menu", "", What::Shown, 0, "Добавить ЗК"},
    {"mark", "", What::Shown, 0, "Черновик"},
    {"mark", "", What::Shown, 0, "Тип"},
    {"mark", "", What::Shown, 0, "Координата"},
    {"mark", "", What::Shown, 0, "Нитка"},
    {"mark", "", What::Shown, 0, "Код Дефекта"},
    {"mark", "", What::Shown, 0, "Описание"},
    {"mark", "", What::Shown, 0, "Тип Осмотра"},
    {"mark", "", What::Shown, 0, "Привязка"},
    {"mark", "", What::Shown, 0, "Натурный Осмотр"},
    {"mark", "", What::Shown, 0, "Огр. Скорости"},
    {"mark", "", What::Shown, 0, "Каналы"},
    {"mark", "", What::Shown, 0, "~Левая|Правая"},
    {"report mark", "", What::Shown, 0, "Отчет"},
    {"report mark", "", What::Shown, 0, "Закрыто"},
    // Lens ("LensUltrasoundDialog", "lens::LensUltrasoundDlg", "AmplFilterWidget").
    {"lens", "", What::Title, 0, "Лупа"},
    {"lens", "cb_save_scale", What::Text, 0, "Сохранять масштаб"},
    {"lens", "cb_show_ascan_pos", What::Text, 0, "Стробы"},
    {"lens", "cb_show_grid", What::Text, 0, "Показать сетку"},
    {"lens", "cb_hws_curve", What::Text, 0, "Кривая ВРЧ"},
    {"lens", "cb_ascan_bars", What::Text, 0, "А-столбцы"},
    {"lens", "cb_ascan_log_ampl", What::Text, 0, "Ампл. лог."},
    {"lens", "ruler_bscan_delay", What::Units, 0, "мкс"},
    {"lens", "ruler_bscan_depth", What::Units, 0, "мм"},
    {"lens", "ruler_bscan_coord", What::Units, 0, "мм"},
    {"lens", "ruler_ascan_delay", What::Units, 0, "мкс"},
    {"lens", "", What::Shown, 0, "Ампл:"},
    // Notebook window ("NotebookDialog", "notebook::NotebookModel").
    {"notebook", "", What::Title, 0, "Записная Книжка"},
    {"notebook", "records_view", What::Section, 0, "Координата"},
    {"notebook", "records_view", What::Section, 1, "Нитка"},
    {"notebook", "records_view", What::Section, 2, "Отчет"},
    {"notebook", "records_view", What::Section, 3, "Тип"},
    {"notebook", "records_view", What::Section, 4, "Код Дефекта"},
    {"notebook", "records_view", What::Section, 5, "Description"},  // no Russian text
    {"notebook", "records_view", What::Section, 6, "Тип Осмотра"},
    {"notebook", "records_view", What::Section, 7, "Категория"},
    {"notebook", "records_view", What::Section, 8, "Натурный Осмотр"},
    {"notebook", "records_view", What::Section, 9, "Огр. Скорости"},
    {"notebook", "records_view", What::Section, 10, "Привязка"},
    {"notebook", "records_view", What::Section, 11, "Каналы"},
    {"notebook", "", What::Shown, 0, "Левая"},
    {"notebook", "", What::Shown, 0, "Правая"},
    {"notebook", "", What::Shown, 0, "Да"},
    {"notebook", "", What::Shown, 0, "Закрыто"},
    {"notebook", "", What::Shown, 0, "ОДР"},
    {"notebook", "", What::Shown, 0, "ДР"},
    // Record editor ("NoteRecDialog", "notebook::NoteRecDlg").
    {"editor", "", What::Title, 0, "Запись ЗК"},
    {"editor", "", What::Shown, 0, "км"},
    {"editor", "", What::Shown, 0, "м"},
    {"editor", "", What::Shown, 0, "мм"},
    {"editor", "cb_thread", What::FormLabel, 0, "Нитка"},
    {"editor", "w_channels", What::FormLabel, 0, "Каналы"},
    {"editor", "cb_defect_code", What::FormLabel, 0, "Код Дефекта"},
    {"editor", "cb_exam", What::FormLabel, 0, "Натурный Осмотр"},
    {"editor", "edt_desc", What::FormLabel, 0, "Описание"},
    {"editor", "cb_action", What::FormLabel, 0, "Тип Осмотра"},
    {"editor", "cb_speed", What::FormLabel, 0, "Огр. Скорости"},
    {"editor", "edt_placment", What::FormLabel, 0, "Привязка"},
    {"editor", "btn_save", What::Text, 0, "Сохранить"},
    {"editor", "btn_cancel", What::Text, 0, "Отмена"},
    {"editor", "cb_speed", What::Item, 0, "Закрыто"},
    {"editor", "cb_speed", What::Item, 1, "Установленная"},
    {"editor", "cb_thread", What::Item, 0, "Левая"},
    {"editor", "cb_thread", What::Item, 1, "Правая"},
    {"editor", "lbl_status", What::Text, 0,
     "Огр. Скорости: «быстро» — не целое число, запись нельзя сохранить."},
    // The box of a failed save and that of a report no program could open ("notebook::NotebookDlg").
    {"save failure", "", What::Title, 0, "Ошибка"},
    {"save failure", "", What::Shown, 0, "Не удалось сохранить запись"},
    {"report failure", "", What::Title, 0, "Ошибка"},
    {"report failure", "", What::Shown, 0,
     "~Ошибка отчёта: отчёт записан в /.+/ved_[^/]+\\.html, но ни одна программа не смогла его "
     "открыть \\(xdg-open завершился с кодом 3\\)"},
    // The box of a notebook the server could not give ("Application").
    {"unread notebook", "", What::Title, 0, "Записная Книжка"},
    {"unread notebook", "", What::Shown, 0,
     "Записную книжку этой записи прочитать не удалось; запись открыта без неё."},
    // Known-data list ("KnownDataListDialog", "KnownDataModel", "KnownDataFilterLineEdit").
    {"known", "", What::Title, 0, "Список известных записей"},
    {"known", "list_data_view", What::Section, 0, "Имя"},
    {"known", "list_data_view", What::Section, 1, "Направление"},
    {"known", "list_data_view", What::Section, 2, "Код напр."},
    {"known", "list_data_view", What::Section, 3, "Путь"},
    {"known", "list_data_view", What::Section, 4, "Код пути"},
    {"known", "list_data_view", What::Section, 5, "Нач. Коорд."},
    {"known", "list_data_view", What::Section, 6, "Кон. Коорд."},
    {"known", "list_data_view", What::Section, 7, "Время Начала"},
    {"known", "list_data_view", What::Section, 8, "Время конца"},
    {"known", "list_data_view", What::Section, 9, "Путь"},
    {"known", "", What::Shown, 0, "Фильтр"},
    // Video window ("ShowVideoDialog").
    {"video", "", What::Title, 0, "Видео"},
    // Preferences ("SettingsDialog", "SettingsGeneralWidget", "SettingsDrawWidget",
    // "MouseKbTuneWidget").
    {"prefs", "", What::Title, 0, "Настройки"},
    {"prefs", "tabWidget", What::Tab, 0, "Общие"},
    {"prefs", "tabWidget", What::Tab, 1, "Отрисовка"},
    {"prefs", "tab_general/label", What::Text, 0, "Прокси IP"},
    {"prefs", "tab_general/label_2", What::Text, 0, "Порт прокси"},
    {"prefs", "tab_general/label_3", What::Text, 0, "Масштаб при открытии"},
    {"prefs", "tab_general/label_4", What::Text, 0, "Клавиши перемещения"},
    {"prefs", "tab_general/label_5", What::Text, 0, "Клавиши масштаба"},
    {"prefs", "tab_general/label_6", What::Text, 0, "Клавиши выделения"},
    {"prefs", "", What::Shown, 0, "м"},  // the spin box's suffix
    {"prefs", "", What::Shown, 0, "ЛКМ"},
    {"prefs", "", What::Shown, 0, "ПКМ"},
    {"prefs", "", What::Shown, 0, "СКМ"},
    {"prefs", "tab_draw/label", What::Text, 0, "Размер точки"},
    {"prefs", "tab_draw/label_min", What::Text, 0, "мин:"},
    {"prefs", "tab_draw/label_max", What::Text, 0, "макс:"},
    {"prefs", "tab_draw/label_2", What::Text, 0, "Цвета"},
    {"prefs", "btn_clr_bg", What::Text, 0, "Фон"},
    {"prefs", "btn_clr_lines", What::Text, 0, "Линии"},
    {"prefs", "btn_clr_forward", What::Text, 0, "Наезжающие"},
    {"prefs", "btn_clr_backward", What::Text, 0, "Отъезжающие"},
    {"prefs", "btn_clr_cross", What::Text, 0, "Пересечение"},
    {"prefs", "tab_draw/label_3", What::Text, 0, "Цветовой коэффициент"},
    {"prefs", "tab_draw/label_4", What::Text, 0, "Режим отрисовки магнитных"},
    {"prefs", "rb_mm_individual", What::Text, 0, "Графики"},
    {"prefs", "rb_mm_mean", What::Text, 0, "Среднее"},
    {"prefs", "rb_mm_mean_disp", What::Text, 0, "Среднее+Дисп"},
    {"prefs", "rb_mm_cscan", What::Text, 0, "C-скан"},
    {"prefs", "tab_draw/label_5", What::Text, 0, "Ноль магнитных"},
    {"prefs", "tab_draw/label_6", What::Text, 0, "Ампл. магнитных"},
    {"prefs", "tab_draw/label_7", What::Text, 0, "Ампл. дисперсии магнитных"},
    {"prefs", "tab_draw/label_8", What::Text, 0, "Цвета среднего магнитных"},
    {"prefs", "btn_clr_mm_mean", What::Text, 0, "Основной"},
    {"prefs", "btn_clr_mm_mean_hot", What::Text, 0, "Горячий"},
    {"prefs", "btn_clr_mm_disp", What::Text, 0, "Дисперсия"},
    {"prefs", "tab_draw/label_9", What::Text, 0, "Цвета C-скана"},
    {"prefs", "tab_draw/label_10", What::Text, 0, "Инвертировать задержки"},
    {"prefs", "cb_delays_greater_below", What::Text, 0,
     "(меньшие задержки СВЕРХУ, большие - СНИЗУ)"},
    {"prefs", "tab_draw/label_11", What::Text, 0, "Показывать границы"},
    {"prefs", "cb_show_block_border", What::Text, 0, "блоков"},
    {"prefs", "cb_show_texture_border", What::Text, 0, "текстур"},
    // Shift tuning ("ShiftTuneDialog").
    {"shifts", "", What::Title, 0, "Настройка полосы"},
    {"shifts", "cb_both_rail", What::Text, 0, "Обе нити"},
    {"shifts", "label_2", What::Text, 0, "Полоса"},
    {"shifts", "cb_alt_shift", What::Text, 0, "Сведение/Алт."},
    {"shifts", "label", What::Text, 0, "Групповое сведение"},
    {"shifts", "label_4", What::Text, 0, "Задержки"},
    {"shifts", "label_5", What::Text, 0, "Мин:"},
    {"shifts", "label_6", What::Text, 0, "Макс:"},
    {"shifts", "label_3", What::Text, 0, "Дополнительные линии задержек"},
    // Language dialog and its notice ("QWidget"); each language is named by its own name.
    {"language", "en_EN", What::Text, 0, "English"},
    {"language", "ru_RU", What::Text, 0, "Русский"},
    {"notice", "", What::Shown, 0, "Язык будет применен после перезапуска приложения."},
};
// clang-format on

// English texts a window may show: the catalogue's messages without a Russian text, and the
// standard buttons, whose words come from Qt's own catalogue of the system, which may be missing
// (with it they are Russian: RussianInterface.StandardButtonsComeFromQtsCatalogue).
const std::map<std::string, std::set<QString>> kEnglishAllowed = {
    {"notebook", {"Description"}},
    {"prefs", {"SHIFT", "ALT", "CTRL", "OK", "Cancel", "Apply"}},
    {"shifts", {"OK", "Cancel", "Apply", "Reset", "Restore Defaults"}},
    {"language", {"OK", "Cancel"}},
};

QString plain(const QString& text)
{
  return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Every text a window shows, line by line, without entering the other windows inside it (menus
// are part of the window that owns them).
void collect(QWidget* widget, QWidget* root, QStringList& out)
{
  const auto add = [&out](const QString& text) {
    for (const QString& line : plain(text).split(QLatin1Char('\n')))
      if (!line.trimmed().isEmpty())
        out << line.trimmed();
  };
  if (widget == root || qobject_cast<QMenu*>(widget))
    add(qobject_cast<QMenu*>(widget) ? static_cast<QMenu*>(widget)->title()
                                     : widget->windowTitle());
  add(widget->toolTip());
  for (QAction* action : widget->actions()) {
    add(action->text());
    add(action->toolTip());
  }
  if (auto* label = qobject_cast<QLabel*>(widget))
    add(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    add(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(widget))
    add(group->title());
  if (auto* line = qobject_cast<QLineEdit*>(widget))
    add(line->placeholderText());
  if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    add(spin->prefix());
    add(spin->suffix());
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget))
    for (int i = 0; i < combo->count(); ++i)
      add(combo->itemText(i));
  if (auto* tabs = qobject_cast<QTabWidget*>(widget))
    for (int i = 0; i < tabs->count(); ++i)
      add(tabs->tabText(i));
  if (auto* ruler = qobject_cast<RulerWidget*>(widget))
    add(ruler->units());
  if (auto* table = qobject_cast<QTableView*>(widget)) {
    const QAbstractItemModel* model = table->model();
    for (int c = 0; model && c < model->columnCount(); ++c) {
      add(model->headerData(c, Qt::Horizontal).toString());
      for (int r = 0; r < std::min(model->rowCount(), 100); ++r)
        add(model->data(model->index(r, c)).toString());
    }
  }
  for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->isWindow() || qobject_cast<QMenu*>(child))
      collect(child, root, out);
}

QObject* find(QObject* root, const QString& path)
{
  QObject* at = root;
  for (const QString& name : path.split(QLatin1Char('/'))) {
    at = at ? at->findChild<QObject*>(name) : nullptr;
  }
  return at;
}

// The text a probe reads; null when the object or entry is not there.
std::optional<QString> read(QWidget* root, const Expect& e)
{
  QObject* object = *e.object ? find(root, QString::fromLatin1(e.object)) : root;
  if (!object)
    return std::nullopt;
  auto* widget = qobject_cast<QWidget*>(object);
  auto* action = qobject_cast<QAction*>(object);
  switch (e.what) {
  case What::Title:
    if (auto* menu = qobject_cast<QMenu*>(object))
      return menu->title();
    return widget ? std::optional(widget->windowTitle()) : std::nullopt;
  case What::Text:
    if (action)
      return action->text();
    if (auto* menu = qobject_cast<QMenu*>(object))
      return menu->title();
    if (auto* button = qobject_cast<QAbstractButton*>(object))
      return button->text();
    if (auto* label = qobject_cast<QLabel*>(object))
      return label->text();
    return std::nullopt;
  case What::ToolTip:
    if (action)
      return plain(action->toolTip());
    return widget ? std::optional(plain(widget->toolTip())) : std::nullopt;
  case What::Item:
    if (auto* combo = qobject_cast<QComboBox*>(object); combo && e.index < combo->count())
      return combo->itemText(e.index);
    return std::nullopt;
  case What::Section:
    if (auto* table = qobject_cast<QTableView*>(object); table && table->model())
      return table->model()->headerData(e.index, Qt::Horizontal).toString();
    return std::nullopt;
  case What::Tab:
    if (auto* tabs = qobject_cast<QTabWidget*>(object); tabs && e.index < tabs->count())
      return tabs->tabText(e.index);
    return std::nullopt;
  case What::FormLabel:
    for (QFormLayout* form : root->findChildren<QFormLayout*>())
      if (auto* label = qobject_cast<QLabel*>(form->labelForField(widget)))
        return label->text();
    return std::nullopt;
  case What::Units:
    if (auto* ruler = qobject_cast<RulerWidget*>(object))
      return ruler->units();
    return std::nullopt;
  case What::Shown:
    return std::nullopt;  // checked against the whole window
  }
  return std::nullopt;
}

bool matches(const QString& shown, const char* expected)
{
  const QString text = QString::fromUtf8(expected);
  if (text.startsWith(QLatin1Char('~')))
    return QRegularExpression(QRegularExpression::anchoredPattern(text.mid(1)))
        .match(shown)
        .hasMatch();
  return shown == text;
}

// Source texts of the catalogue that have a Russian text: one of them on screen is a translation
// that did not arrive.
std::set<QString> translated_sources()
{
  QFile file(qEnvironmentVariable("QUORVEX_SOURCE_DIR") + "/resources/translations/ru_RU.ts");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::set<QString> out;
  QString source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (xml.name() == QLatin1String("source"))
      source = xml.readElementText();
    else if (xml.name() == QLatin1String("translation") &&
             !xml.readElementText(QXmlStreamReader::IncludeChildElements).isEmpty())
      out.insert(source.trimmed());
  }
  return out;
}

class RussianInterface : public ControllerTest
{
protected:
  void SetUp() override
  {
    {
      settings::SettingsState state(nullptr);
      state.language = QStringLiteral("ru_RU");
    }
    ControllerTest::SetUp();
  }
  void TearDown() override
  {
    ControllerTest::TearDown();
    settings::SettingsState state(nullptr);
    state.language.clear();
  }

  // Checks the probes of one window against what it shows now.
  void check(const std::string& window, QWidget* root)
  {
    SCOPED_TRACE(window);
    ASSERT_NE(root, nullptr);
    checked.insert(window);
    QStringList shown;
    collect(root, root, shown);
    for (const Expect& e : kExpected) {
      if (window != e.window)
        continue;
      SCOPED_TRACE(testing::Message() << e.object << " #" << e.index);
      if (e.what == What::Shown) {
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const QString& text) { return matches(text, e.russian); }))
            << "not shown: " << e.russian << "\nshown: " << shown.join(" | ").toStdString();
        continue;
      }
      const std::optional<QString> text = read(root, e);
      ASSERT_TRUE(text.has_value()) << "no such object or entry";
      EXPECT_TRUE(matches(*text, e.russian)) << text->toStdString() << " for " << e.russian;
    }
    // Nothing shows the English text of a message that has a Russian one.
    const auto allowed =
        kEnglishAllowed.count(window) ? kEnglishAllowed.at(window) : std::set<QString>{};
    for (QString text : shown) {
      if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
      text = text.trimmed();
      EXPECT_FALSE(english.count(text) && !allowed.count(text))
          << "English left: " << text.toStdString();
    }
  }

  MainWindow* window() const { return main_window(); }
  Ui_MainWindow& ui() const { return *main_window()->ui; }
  DrawDataWidget* view() const { return ui().widget_data_draw; }

  std::set<std::string> checked;
  const std::set<QString> english = translated_sources();
};

TEST_F(RussianInterface, EveryWindowShowsTheCatalogueTexts)
{
  server().control().FailNext("GetNotebook", 1, grpc::StatusCode::RESOURCE_EXHAUSTED, "too big");
  OpenAndWait(passport("standard.xml"));
  ASSERT_EQ(boxes.size(), 1u);
  QLabel unread_box(boxes[0].text);
  unread_box.setWindowTitle(boxes[0].title);
  check("unread notebook", &unread_box);
  boxes.clear();
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  view()->resize(1200, 600);
  QApplication::processEvents();
  check("main", window());

  // A cursor in the first band with channels.
  const areas::Calc& bands = view()->GetAreas();
  const size_t band = first_band_with_channels(bands);
  ASSERT_LT(band, bands.GetAreaCount());
  const auto [left, right] = view()->GetCoords();
  app->onCursorPos(band, static_cast<int>((left + right) / 2), 40);
  // The path read-out is asked of the server without waiting and filled in when it answers.
  auto* path = ui().statusbar->findChild<QLabel*>(QStringLiteral("path"));
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(test_support::WaitUntil(
      [&] { return path->text() != QString::fromLatin1(StatusBar::kWaiting); }));
  check("status", ui().statusbar);
  check("panel", ui().widget_areas);

  // Two report records besides the server's drafts: one to replace the rail ("Замена"), one
  // with a closed line, so that every word of the table shows.
  notebook::NotebookDlg* notebook = window()->findChild<notebook::NotebookDlg*>();
  ASSERT_NE(notebook, nullptr);
  std::function<void(notebook::NoteRecDlg&)> edit;
  // The editor is answered later, as the user does, once the call that showed it has returned.
  answers.open = test_support::AnswerLater([&](QDialog* dialog) {
    const QPointer<notebook::NoteRecDlg> editor = qobject_cast<notebook::NoteRecDlg*>(dialog);
    edit(*editor);
    return editor ? editor->result() : int(QDialog::Accepted);
  });
  const data::ChannelKeys keys = bands.GetKeys(band);
  for (const char* action : {"Замена", "3 часа"}) {
    edit = [&](notebook::NoteRecDlg& editor) {
      editor.ui().cb_action->setCurrentText(QString::fromUtf8(action));
      editor.ui().cb_speed->setCurrentIndex(0);
      test_support::SaveAndWait(editor);
    };
    notebook->AddNoteRec(keys, static_cast<int>((left + right) / 2));
    ASSERT_TRUE(
        test_support::WaitUntil([&] { return !notebook->adding() && !notebook->editor(); }));
  }
  ASSERT_GE(notebook->model().rowCount(), 3);
  ui().actionShowNotebook->trigger();
  check("notebook", notebook);

  // The editor, with a speed that is no number, and the box of a failed save.
  const quorvex_data_lib::NotebookRecord& first = *notebook->model().GetData(0);
  edit = [&](notebook::NoteRecDlg& editor) {
    editor.ui().cb_speed->setEditText(QStringLiteral("быстро"));
    check("editor", &editor);
    editor.ui().edt_desc->setText(QStringLiteral("другое"));
    server().control().FailNext("UpdateNotebookRecords", 1, grpc::StatusCode::UNAVAILABLE, "down");
    editor.ui().cb_speed->setCurrentIndex(1);
    testing::internal::CaptureStderr();
    test_support::SaveAndWait(editor);
    testing::internal::GetCapturedStderr();
  };
  boxes.clear();
  notebook->EditNoteRec(first.id);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !notebook->editor(); }));
  ASSERT_EQ(boxes.size(), 1u);
  QLabel failure_box;
  failure_box.setWindowTitle(boxes[0].title);
  failure_box.setText(boxes[0].text);
  check("save failure", &failure_box);

  // A report of the report records above that no program can open: the opener fails.
  {
    const auto bin =
        std::filesystem::path(qEnvironmentVariable("XDG_DATA_HOME").toStdString()).parent_path() /
        "russian-bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    test_support::ScopedEnv path("PATH");
    path.set(bin.string() + ":" + path.saved().value_or(""));
    run_menu = [](QMenu* menu, const QPoint&) -> QAction* {
      for (QAction* action : menu->actions())
        if (action->text() == QString::fromUtf8("Ведомость"))
          return action;
      return nullptr;
    };
    boxes.clear();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    testing::internal::CaptureStderr();
    QApplication::sendEvent(notebook, &click);
    const bool told = test_support::WaitUntil(
        [&] { return !boxes.empty() && notebook->findChildren<QProcess*>().isEmpty(); });
    testing::internal::GetCapturedStderr();
    std::filesystem::remove_all(notebook::NotebookDlg::ReportFolder());
    ASSERT_TRUE(told);
    ASSERT_EQ(boxes.size(), 1u);
    QLabel report_box(boxes[0].text);
    report_box.setWindowTitle(boxes[0].title);
    check("report failure", &report_box);
  }

  // The data view over the first record's mark: its context menu and its description.
  app->Jump(first.mark_coord);
  view()->repaint();
  QApplication::processEvents();
  const auto& marks = view()->notebook().marks();
  ASSERT_FALSE(marks.empty());
  const std::optional<areas::Calc::Bar> rows = bands.GetBar(band, nullptr);
  ASSERT_TRUE(rows.has_value());
  QTest::mouseMove(window()->windowHandle(),
                   view()->mapTo(window(), QPoint(marks.front().x, (rows->a + rows->b) / 2)));
  std::unique_ptr<QMenu> menu = view()->CreateContextMenu(marks.front().rect.center());
  ASSERT_NE(menu, nullptr);
  check("view menu", menu.get());
  const notebook::NotebookModel& model = notebook->model();
  for (int row = 0; row < model.rowCount(); ++row) {
    const quorvex_data_lib::NotebookRecord& record = *model.GetData(row);
    QLabel description(draw_widget::DrawNotebook::Describe(record));
    if (!record.included && record.thread != 0)
      check("mark", &description);
    if (record.included && record.speed_limit < 0)
      check("report mark", &description);
  }

  ui().actionShowLensUS->trigger();
  check("lens", window()->findChild<lens::LensUltrasoundDlg*>());

  ui().actionKnownDataList->trigger();
  check("known", window()->findChild<KnownDataListDlg*>());

  ui().actionShowVideo->trigger();
  check("video", window()->findChild<show_video::ShowVideoDlg*>());

  answers.exec = [&](QDialog* dialog) {
    if (auto* prefs = qobject_cast<settings::SettingsDialog*>(dialog))
      check("prefs", prefs);
    else if (auto* shifts = qobject_cast<shifts::ShiftTuneDlg*>(dialog))
      check("shifts", shifts);
    else {
      check("language", dialog);
      // The language shown now is the one selected.
      for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
        EXPECT_EQ(button->isChecked(), button->objectName() == "ru_RU")
            << button->objectName().toStdString();
      if (auto* english = dialog->findChild<QRadioButton*>("en_EN"))
        english->click();
      return int(QDialog::Accepted);
    }
    return int(QDialog::Rejected);
  };
  std::unique_ptr<QLabel> notice;
  answers.information = [&](QWidget*, const QString&, const QString& text) {
    notice = std::make_unique<QLabel>(text);
  };
  ui().actionPreferences->trigger();
  ui().actionTuneShifts->trigger();
  ui().actionLanguage->trigger();
  ASSERT_NE(notice, nullptr);
  check("notice", notice.get());

  // Every window of the table was looked at.
  for (const Expect& e : kExpected)
    EXPECT_TRUE(checked.count(e.window)) << "never opened: " << e.window;
}

// The words of Qt's standard buttons come from Qt's own Russian catalogue, which the program
// installs beside its own: the language dialog's Cancel, and Yes and No of the question asked
// before the depth script is overwritten.
TEST_F(RussianInterface, StandardButtonsComeFromQtsCatalogue)
{
  const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
  if (!QFile::exists(folder + "/qtbase_ru.qm"))
    GTEST_SKIP() << "Qt's Russian catalogue " << folder.toStdString()
                 << "/qtbase_ru.qm is missing (Debian package qttranslations5-l10n)";
  const auto words = [](QDialog& dialog) {
    QStringList out;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
      out << button->text();
    return out;
  };
  QStringList language, question;
  answers.exec = [&](QDialog* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      question = words(*box);
      return int(QMessageBox::No);
    }
    if (auto* save = dialog->findChild<QPushButton*>("save")) {
      dialog->findChild<QPlainTextEdit*>("editor")->appendPlainText("-- changed");
      save->click();
    } else {
      language = words(*dialog);
    }
    return int(QDialog::Rejected);
  };
  ui().actionLanguage->trigger();
  ui().actionEditScriptGetDepth->trigger();
  EXPECT_EQ(language, QStringList({"OK", "Отмена"}));
  question.sort();
  EXPECT_EQ(question, QStringList({"&Да", "&Нет"}));
}

// The Russian notices, longer than the English ones, stand whole over the data view as well and
// leave the slider its width and place.
TEST_F(RussianInterface, TheNoticesLeaveTheSliderItsWidthAndPlace)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_NE(view()->recording(), nullptr);
  ExpectNoticesLeaveTheSliderItsWidthAndPlace(window(), QStringLiteral("Сервер не отвечает"),
                                              QStringLiteral("Часть блоков не читается: 12345"));
  ui().statusbar->SetServerAnswering(true);
}

// The Russian opening's notice, longer than the English one, names its file at the first start's
// size as well, and keeps the words about Close whole (notice_checks.h).
TEST_F(RussianInterface, TheOpeningNoticeNamesItsFileAndTheNoticesShowTheirToolTips)
{
  OpenAndWait(passport("standard.xml"));
  ExpectTheOpeningNoticeNamesItsFile(window(), QStringLiteral("«Закрыть» прерывает открытие."));
}

}  // namespace
