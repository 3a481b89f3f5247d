/*
 * Tests the preferences at three levels: a page's controls against a settings record, the loader
 * that binds a line edit to a field, and the whole dialog against the settings file. Pages are
 * filled with Show and read back with Read, so a round trip exposes a field that is unbound or
 * changed by its control. The dialog tests drive the real buttons and fields, then look at the
 * preview signals, the values held by the settings user and the ini file. The fixture deletes that
 * file before and after each test, because the tests share its path.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <vector>

#include "utils/dialogs.h"
#include "settings/control_loader.h"
#include "settings/settings.h"
#include "preferences/settings_dialog.h"
#include "preferences/settings_draw.h"
#include "preferences/settings_general.h"
#include "support/draw_fields.h"
#include "ui_settings_dialog.h"
#include "ui_settings_draw.h"
#include "ui_settings_general.h"
#include "widgets/mouse_kb_tune_widget.h"
#include "widgets/select_color_button.h"
#include "widgets/spin_slider_widget.h"

// Lets a QVariant hold the record, which the tests need to take it out of the arguments of a spied
// signal.
Q_DECLARE_METATYPE(DrawParameters)

namespace {

// Compares the six general fields that the page is expected to carry; a field added to the record
// has to be added here as well, or its loss goes unnoticed.
bool same(const GeneralProperties& a, const GeneralProperties& b)
{
  return a.proxyHost == b.proxyHost && a.proxyPort == b.proxyPort &&
         a.initial_scale == b.initial_scale && a.drag_modifiers == b.drag_modifiers &&
         a.scale_modifiers == b.scale_modifiers && a.select_modifiers == b.select_modifiers;
}

// These values fit what the controls can hold, such as 2.5 for a factor capped at 10, so a round
// trip gives them back exactly.
DrawParameters unusual_draw()
{
  DrawParameters p;
  p.background = QColor(1, 2, 3);
  p.signal_cross = QColor(200, 100, 50);
  p.color_factor = 2.5;
  p.color_mm_cscan_2 = QColor(9, 9, 9);
  p.ptsize_min = 3;
  p.ptsize_max = 40;
  p.mm_mode = 3;
  p.mm_zero = -300;
  p.mm_ampl = 65536;
  p.mm_disp = 0;
  p.delays_greater_below = 1;
  p.show_texture_border = 1;
  return p;
}

TEST(FormBinding, ShowThenReadGivesTheRecordsBack)
{
  for (const DrawParameters& params : {DrawParameters{}, unusual_draw()}) {
    SettingsDrawWidget page;
    page.Show(params);
    DrawParameters back;
    // If Read left the mode alone, 99 would survive and the comparison would fail.
    back.mm_mode = 99;
    page.Read(back);
    EXPECT_TRUE(back == params);
  }
  GeneralProperties general;
  general.proxyHost = "192.0.2.7";
  general.proxyPort = 50123;
  general.initial_scale = 250;
  general.drag_modifiers = 0x02000002;
  general.scale_modifiers = 0x04000004;
  general.select_modifiers = 0x08000001;
  SettingsGeneralWidget page;
  page.Show(general);
  GeneralProperties back;
  page.Read(back);
  EXPECT_TRUE(same(back, general));
}

// One drawing field changed at a time, for every field of the one list of them: a field that no
// control of the page binds comes back as the default the record had before Read.
TEST(FormBinding, TheDrawingPageBindsEveryDrawingField)
{
  SettingsDrawWidget page;
  // The callback receives each field as a member pointer, so one generic lambda serves fields of
  // different types. The first check names the field that was lost; the second shows whether
  // changing it disturbed another.
  for_each_draw_field([&](const char* key, auto member) {
    const DrawParameters changed = test_support::with_other(DrawParameters{}, member);
    page.Show(changed);
    DrawParameters back;
    page.Read(back);
    EXPECT_TRUE(back.*member == changed.*member) << key;
    EXPECT_TRUE(back == changed) << key;
  });
}

TEST(FormBinding, ValuesOutsideAControlComeBackAsTheControlHoldsThem)
{
  struct Case
  {
    const char* what;
    void (*set)(DrawParameters&);
    bool (*check)(const DrawParameters&);
  };
  // Numbers are clamped to the control's range (12.5 becomes 10.0, -70000 becomes -65536) or
  // rounded to its two decimals (1.234 becomes 1.23). A mode with no matching choice reads back as
  // 0, and a check box turns 5 into 1.
  const Case cases[] = {
      {"color_factor 12.5", [](DrawParameters& p) { p.color_factor = 12.5; },
       [](const DrawParameters& p) { return p.color_factor == 10.0; }},
      {"color_factor 1.234", [](DrawParameters& p) { p.color_factor = 1.234; },
       [](const DrawParameters& p) { return p.color_factor == 1.23; }},
      {"ptsize_max 0", [](DrawParameters& p) { p.ptsize_max = 0; },
       [](const DrawParameters& p) { return p.ptsize_max == 1; }},
      {"mm_mode 7", [](DrawParameters& p) { p.mm_mode = 7; },
       [](const DrawParameters& p) { return p.mm_mode == 0; }},
      {"check box 5", [](DrawParameters& p) { p.show_block_border = 5; },
       [](const DrawParameters& p) { return p.show_block_border == 1; }},
      {"mm_ampl -5", [](DrawParameters& p) { p.mm_ampl = -5; },
       [](const DrawParameters& p) { return p.mm_ampl == 0; }},
      {"mm_zero -70000", [](DrawParameters& p) { p.mm_zero = -70000; },
       [](const DrawParameters& p) { return p.mm_zero == -65536; }},
  };
  for (const Case& c : cases) {
    // A new page for each case, so a value left in a control by the case before cannot decide the
    // result.
    SettingsDrawWidget page;
    DrawParameters params;
    c.set(params);
    page.Show(params);
    DrawParameters back;
    page.Read(back);
    EXPECT_TRUE(c.check(back)) << c.what;
  }
}

TEST(FormBinding, ShowingTheSameRecordEmitsOnlyForColourButtonsAndSpinSliders)
{
  SettingsDrawWidget page;
  const DrawParameters params = unusual_draw();
  page.Show(params);
  // Attached after the first Show, so it counts only what the repeated one emits.
  QSignalSpy changed(&page, &SettingsDrawWidget::controlsChanged);
  page.Show(params);
  EXPECT_EQ(changed.count(), 17);  // 14 colour buttons, 3 spin-sliders
  changed.clear();
  page.form().sb_ptsize_min->setValue(params.ptsize_min + 1);
  EXPECT_EQ(changed.count(), 1);
}

// An int line edit: a validator that rejects the text keeps the field; without one, text that is
// no number gives 0.
TEST(FormBinding, IntLineEditKeepsTheFieldOnlyWhenItsValidatorRejects)
{
  struct Form
  {
    QLineEdit* edit = nullptr;
  };
  struct Record
  {
    int value = 0;
  };
  using Loader = ControlLoader<Form, Record>;
  Loader table;
  Loader::Builder(table).add(&Form::edit, &Record::value);

  QLineEdit edit;
  Form form{&edit};
  struct Case
  {
    bool validated;
    const char* text;
    int expected;
  };
  for (const Case& c :
       {Case{false, "", 0}, Case{false, "12x", 0}, Case{false, "77", 77}, Case{true, "", 50060},
        Case{true, "700000", 50060}, Case{true, "8080", 8080}}) {
    // The line edit does not own its validator, but the parent argument ties each one's lifetime
    // to the edit. Setting null removes the validator left by an earlier case.
    edit.setValidator(c.validated ? new QIntValidator(1, 65535, &edit) : nullptr);
    // setText does not consult the validator, which is how text such as 700000 gets into the field
    // at all.
    edit.setText(c.text);
    // Starting from 50060 tells a field that was kept apart from one overwritten with 0.
    Record record{50060};
    table.save(form, record);
    EXPECT_EQ(record.value, c.expected) << c.text << " " << c.validated;
  }
}

// Members outlive the dialogs made in a test body, which matters because dialogs is handed to them
// and its warning callback writes to boxes.
class PreferencesTest : public testing::Test
{
protected:
  void SetUp() override
  {
    qRegisterMetaType<DrawParameters>("DrawParameters");
    QFile::remove(ini_path());
    // Messages are collected instead of shown, so a test does not wait on a box.
    dialogs.warning = [this](QWidget*, const QString& title, const QString& text) {
      boxes.push_back(title + ": " + text);
    };
  }
  void TearDown() override { QFile::remove(ini_path()); }
  static QString ini_path()
  {
    // A throwaway settings object is asked for the path, so the tests follow whatever location the
    // program uses.
    settings::SettingsUser probe;
    return probe.get_saver()->fileName();
  }
  static QByteArray ini_bytes()
  {
    QFile file(ini_path());
    // The marker keeps a file that cannot be opened distinct from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }

  std::vector<QString> boxes;
  utils::Dialogs dialogs;
  // Carries the last tab and the window size from one dialog to the next.
  settings::SettingsState state;
};

TEST_F(PreferencesTest, FirstOpeningShowsGeneralAtTheFormSizeThenTheLastTab)
{
  state.active_settings_tab = 0;
  state.settings_geometry.clear();
  settings::SettingsUser user;
  {
    settings::SettingsDialog dialog(user, state, nullptr, dialogs);
    EXPECT_EQ(dialog.form().tabWidget->currentIndex(), 0);
    EXPECT_EQ(dialog.size(), QSize(591, 488));
    EXPECT_EQ(dialog.windowTitle(), "Preferences");
    dialog.form().tabWidget->setCurrentIndex(1);
    dialog.resize(640, 500);
  }
  settings::SettingsDialog again(user, state, nullptr, dialogs);
  EXPECT_EQ(again.form().tabWidget->currentIndex(), 1);
  EXPECT_EQ(again.size(), QSize(640, 500));
}

TEST_F(PreferencesTest, OneStepPreviewsTheWholePageAndEveryRejectionRestoresTheStoredValues)
{
  enum Way
  {
    kCancel,
    kEscape,
    kClose
  };
  for (Way way : {kCancel, kEscape, kClose}) {
    SCOPED_TRACE(way);
    settings::SettingsUser user;
    user.drawParameters().signal_cross = QColor(10, 20, 30);
    ASSERT_TRUE(user.save());
    const QByteArray before = ini_bytes();
    settings::SettingsDialog dialog(user, state, nullptr, dialogs);
    dialog.show();
    QSignalSpy preview(&dialog, &settings::SettingsDialog::onChangedDrawParameters);
    // One step is 0.1, so the factor goes from 1.0 to 1.1; the preview carries the whole record,
    // including the colour that was not touched.
    dialog.form().tab_draw->form().spn_clr_factor->stepUp();
    ASSERT_EQ(preview.count(), 1);
    // takeFirst also empties the spy, so the count checked after the rejection covers the
    // restoring signal alone.
    const auto shown = preview.takeFirst().at(0).value<DrawParameters>();
    EXPECT_DOUBLE_EQ(shown.color_factor, 1.1);
    EXPECT_EQ(shown.signal_cross, QColor(10, 20, 30));

    if (way == kCancel)
      dialog.form().buttonBox->button(QDialogButtonBox::Cancel)->click();
    else if (way == kEscape)
      QTest::keyClick(&dialog, Qt::Key_Escape);
    else
      dialog.close();
    ASSERT_EQ(preview.count(), 1);
    EXPECT_DOUBLE_EQ(preview.takeFirst().at(0).value<DrawParameters>().color_factor, 1.0);
    EXPECT_EQ(ini_bytes(), before);
    EXPECT_DOUBLE_EQ(user.drawParameters().color_factor, 1.0);
  }
}

TEST_F(PreferencesTest, ApplyThenCancelKeepsTheAppliedValues)
{
  settings::SettingsUser user;
  settings::SettingsDialog dialog(user, state, nullptr, dialogs);
  dialog.show();
  dialog.form().tab_draw->form().sb_ptsize_max->setValue(9);
  dialog.form().buttonBox->button(QDialogButtonBox::Apply)->click();
  // Created after Apply, so it sees two signals: the preview of 12, then the return to 9 on
  // Cancel. The applied record, not the one loaded at opening, is what Cancel goes back to.
  QSignalSpy preview(&dialog, &settings::SettingsDialog::onChangedDrawParameters);
  dialog.form().tab_draw->form().sb_ptsize_max->setValue(12);
  dialog.form().buttonBox->button(QDialogButtonBox::Cancel)->click();
  ASSERT_EQ(preview.count(), 2);
  EXPECT_EQ(preview.at(1).at(0).value<DrawParameters>().ptsize_max, 9);
  EXPECT_EQ(user.drawParameters().ptsize_max, 9);
  EXPECT_EQ(QSettings(ini_path(), QSettings::IniFormat).value("draw/ptsize_max").toInt(), 9);
}

TEST_F(PreferencesTest, OkWritesEveryKeyAndGestureChangesPreviewNothing)
{
  settings::SettingsUser user;
  settings::SettingsDialog dialog(user, state, nullptr, dialogs);
  QSignalSpy preview(&dialog, &settings::SettingsDialog::onChangedDrawParameters);
  dialog.form().tab_general->form().w_drag_modifiers->setValue(0x04000002);
  dialog.form().tab_general->form().le_proxy_port->setText("50123");
  dialog.form().tab_general->form().le_proxy_addr->setText("198.51.100.4");
  dialog.form().buttonBox->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(preview.count(), 0);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(user.generalProperties().drag_modifiers, 0x04000002);
  EXPECT_EQ(user.generalProperties().proxyPort, 50123);
  QSettings file(ini_path(), QSettings::IniFormat);
  // The file did not exist at the start and three fields were edited, so 36 keys show that
  // unchanged settings are written too.
  EXPECT_EQ(file.allKeys().size(), 36);
  EXPECT_EQ(file.value("common/proxyPort").toInt(), 50123);
  EXPECT_EQ(file.value("common/proxyHost").toString(), "198.51.100.4");
  EXPECT_TRUE(boxes.empty());
}

// A port field that holds no port (emptied, 0, 99999, ...) is marked, shown and focused on OK and
// Apply alike; nothing is stored, the dialog stays open, and a port typed then stores as usual.
TEST_F(PreferencesTest, APortOutsideItsRangeIsMarkedAndNothingIsStored)
{
  // Covers empty text, zero in two spellings, values on both sides of the range, a lone sign and
  // digits followed by a letter.
  const char* texts[] = {"", "0", "99999", "65536", "-1", "00", "+", "8080x"};
  for (const bool ok_button : {true, false}) {
    for (const char* text : texts) {
      SCOPED_TRACE(testing::Message() << (ok_button ? "OK" : "Apply") << " '" << text << "'");
      QFile::remove(ini_path());
      settings::SettingsUser user;
      user.generalProperties().proxyPort = 50061;
      ASSERT_TRUE(user.save());
      const QByteArray before = ini_bytes();
      settings::SettingsDialog dialog(user, state, nullptr, dialogs);
      dialog.show();
      // Leaves the General page, so the click has to bring it back.
      dialog.form().tabWidget->setCurrentIndex(1);
      auto& general = dialog.form().tab_general->form();
      // A valid change on the other page: it must not be stored either while the port is wrong,
      // and is stored together with the corrected port.
      dialog.form().tab_draw->form().sb_ptsize_max->setValue(7);
      general.le_proxy_addr->setText("198.51.100.9");
      general.le_proxy_port->setText(text);
      QDialogButtonBox* box = dialog.form().buttonBox;
      box->button(ok_button ? QDialogButtonBox::Ok : QDialogButtonBox::Apply)->click();

      EXPECT_TRUE(dialog.isVisible());
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(dialog.form().tabWidget->currentWidget(), dialog.form().tab_general);
      EXPECT_EQ(dialog.focusWidget(), general.le_proxy_port);
      EXPECT_EQ(general.le_proxy_port->palette().color(QPalette::Base),
                SettingsGeneralWidget::kInvalidBase);
      EXPECT_EQ(general.le_proxy_port->toolTip(), "The port is a whole number from 1 to 65535.");
      QLabel* status = dialog.form().tab_general->port_status();
      ASSERT_NE(status, nullptr);
      EXPECT_TRUE(status->isVisible());
      EXPECT_EQ(status->text(), "The port is a whole number from 1 to 65535.");
      EXPECT_EQ(user.generalProperties().proxyPort, 50061);
      EXPECT_EQ(user.generalProperties().proxyHost, "");
      EXPECT_NE(user.drawParameters().ptsize_max, 7);
      EXPECT_EQ(ini_bytes(), before);

      // Corrected: the mark goes as the text becomes a port, and the same button stores.
      general.le_proxy_port->setText("8080");
      EXPECT_EQ(general.le_proxy_port->palette().color(QPalette::Base),
                general.le_proxy_addr->palette().color(QPalette::Base));
      EXPECT_TRUE(general.le_proxy_port->toolTip().isEmpty());
      EXPECT_FALSE(status->isVisible());
      box->button(ok_button ? QDialogButtonBox::Ok : QDialogButtonBox::Apply)->click();
      // OK closes the dialog once the port is valid; Apply stores and leaves it open, hence the
      // hide at the end of the loop.
      EXPECT_EQ(dialog.result() == QDialog::Accepted, ok_button);
      EXPECT_EQ(user.generalProperties().proxyPort, 8080);
      EXPECT_EQ(user.drawParameters().ptsize_max, 7);
      EXPECT_EQ(QSettings(ini_path(), QSettings::IniFormat).value("common/proxyPort").toInt(),
                8080);
      dialog.hide();
    }
  }
}

// Every colour button of the Drawing page asks through the dialog's own dialogs; a colour chosen
// there is previewed.
TEST_F(PreferencesTest, ColourButtonsAskThroughTheDialogsOfThePreferences)
{
  settings::SettingsUser user;
  int asked = 0;
  // The blue part counts the calls, so each button gets its own colour and a colour delivered to
  // the wrong button would show.
  dialogs.color = [&](const QColor&, QWidget*, const QString&) { return QColor(12, 34, asked++); };
  settings::SettingsDialog dialog(user, state, nullptr, dialogs);
  QSignalSpy preview(&dialog, &settings::SettingsDialog::onChangedDrawParameters);
  const auto buttons = dialog.form().tab_draw->findChildren<SelectColorButton*>();
  ASSERT_EQ(buttons.size(), 14);
  for (int i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(buttons[i]->objectName().toStdString());
    buttons[i]->click();
    EXPECT_EQ(asked, i + 1);
    EXPECT_EQ(buttons[i]->color(), QColor(12, 34, i));
  }
  ASSERT_EQ(preview.count(), 14);
  // By the last signal all 14 colours are set, so its record must agree with this button whatever
  // the order of the clicks.
  EXPECT_EQ(preview.last().at(0).value<DrawParameters>().color_texture_border,
            dialog.form().tab_draw->form().btn_clr_texture_border->color());
}

// Text stored in the settings file is shown in editable fields, never in a label that would read
// it as markup.
TEST_F(PreferencesTest, StoredTextIsNeverReadAsMarkup)
{
  const QString hostile = "<img src=\"/dev/zero\">";
  settings::SettingsUser user;
  user.generalProperties().proxyHost = hostile;
  settings::SettingsDialog dialog(user, state, nullptr, dialogs);
  EXPECT_EQ(dialog.form().tab_general->form().le_proxy_addr->text(), hostile);
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    // Qt's default text format guesses from the content and would render such text as markup, so a
    // label showing it has to be set to plain text.
    if (label->text().contains("dev/zero")) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
  }
}

TEST_F(PreferencesTest, AnUnwritableSettingsFileIsReportedAndTheDialogStaysOpen)
{
  settings::SettingsUser user;
  const QString path = ini_path();
  QFile::remove(path);
  ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
  settings::SettingsDialog dialog(user, state, nullptr, dialogs);
  dialog.show();
  dialog.form().buttonBox->button(QDialogButtonBox::Ok)->click();
  // Removed before the checks, so a failed assertion does not leave the folder behind; the QFile
  // call in TearDown removes files, not folders.
  QDir(path).removeRecursively();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith("Error: ")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains("trelix.ini")) << boxes[0].toStdString();
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
