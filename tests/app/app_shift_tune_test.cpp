#include <filesystem>

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>

#include "app/controller_fixture.h"
#include "app/main_window_form.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "data/data.h"
#include "data_server/passport.h"
#include "draw_widget/draw_data_widget.h"
#include "shifts/shift_storage.h"
#include "shift_tune/shift_tune_dlg.h"
#include "ui_shift_tune_dlg.h"

namespace {

// The controller opens the shift tuning dialog through its dialogs' Exec; each test drives the
// dialog from there instead of a modal loop.
class ShiftTuneControllerTest : public ControllerTest
{
protected:
  // Runs `drive` on the dialog instead of its modal loop; counts the dialogs opened.
  void OnExec(std::function<int(shifts::ShiftTuneDlg&)> drive)
  {
    answers.exec = [this, drive](QDialog* dialog) {
      ++opened;
      auto* tune = qobject_cast<shifts::ShiftTuneDlg*>(dialog);
      EXPECT_NE(tune, nullptr);
      return tune ? drive(*tune) : 0;
    };
  }

  static QString shift_file(const std::string& scheme)
  {
    return shifts::Storage::file_path(scheme);
  }

  int opened = 0;
};

TEST_F(ShiftTuneControllerTest, NothingOpensWithoutARecordingOrForABandWithoutKeys)
{
  OnExec([](shifts::ShiftTuneDlg&) { return 0; });
  Ui_MainWindow& ui = *main_window()->ui;
  EXPECT_TRUE(ui.actionTuneShifts->isEnabled());
  ui.actionTuneShifts->trigger();
  EXPECT_EQ(opened, 0);

  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  const areas::Calc& layout = ui.widget_data_draw->GetAreas();
  std::optional<int> line;
  for (std::size_t i = 0; i < layout.GetAreaCount(); ++i)
    if (layout.IsCoordBar(i))
      line = static_cast<int>(i);
  ASSERT_TRUE(line);
  app->showShiftTuneDlg(*line);
  app->showShiftTuneDlg(static_cast<int>(layout.GetAreaCount()) + 3);
  EXPECT_EQ(opened, 0);
  ui.actionTuneShifts->trigger();
  EXPECT_EQ(opened, 1);
}

TEST_F(ShiftTuneControllerTest, EditsReachTheViewAndOkKeepsThemInTheSchemeFile)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  const data_server::Passport info =
      data_server::LoadPassport(passport("standard.xml").toStdString());
  Ui_MainWindow& ui = *main_window()->ui;
  DrawDataWidget* view = ui.widget_data_draw;
  app->setShiftMode(1);
  const std::size_t band = *view->GetAreas().GetArea({1, 2});

  OnExec([&](shifts::ShiftTuneDlg& dlg) {
    for (const auto& row : dlg.rows())
      if (row.channel->rail == 1 && row.channel->num == 2)
        row.shift->setValue(123);
    dlg.form().sb_delay_max->setValue(140);
    // Taken over at once, before the dialog ends.
    EXPECT_EQ(app->getShiftMode(), 5);
    EXPECT_EQ(view->GetShifts().get({1, 2}, 0), 123 + dlg.shifts().get(shifts::eModeGroup, {1, 2}));
    EXPECT_EQ(view->GetAreas().GetDelays()[band].b, 140);
    dlg.accept();
    return 1;
  });
  app->showShiftTuneDlg(static_cast<int>(band));
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(view->GetAreas().GetDelays()[band].b, 140);

  app->ClosePsp();
  QSettings file(shift_file(info.scheme_name), QSettings::IniFormat);
  EXPECT_EQ(file.value("1_2/shift").toInt(), 123);
  EXPECT_EQ(file.value("2_2/shift").toInt(), 123);
}

TEST_F(ShiftTuneControllerTest, CancelLeavesTheApplicationTableAsBefore)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  DrawDataWidget* view = main_window()->ui->widget_data_draw;
  app->setShiftMode(5);
  const shifts::Values before = view->GetShifts();

  OnExec([&](shifts::ShiftTuneDlg& dlg) {
    dlg.form().sb_shift->setValue(300);
    dlg.form().sb_group->setValue(-40);
    EXPECT_NE(view->GetShifts(), before);
    dlg.reject();
    return 0;
  });
  app->showShiftTuneDlg(-1);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(view->GetShifts(), before);
  EXPECT_EQ(app->getShiftMode(), 5);
}

// Shifts the user switched off stay off through the dialog: opening, Cancel, closing, Apply or OK
// without a shift edit, Reset, and a delay edit leave the shift actions, the view's shifts and the
// stored mode as they were. A shift edit shows the shifts at once (the dialog's mode); Cancel and
// Reset take that back, Apply and OK keep it.
TEST_F(ShiftTuneControllerTest, ShiftsSwitchedOffStayOffUnlessAShiftIsEdited)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  DrawDataWidget* view = main_window()->ui->widget_data_draw;
  const std::size_t band = *view->GetAreas().GetArea({1, 2});

  using Dlg = shifts::ShiftTuneDlg;
  using Button = QDialogButtonBox::StandardButton;
  const auto click = [](Dlg& dlg, std::initializer_list<Button> buttons) {
    for (Button which : buttons)
      dlg.form().buttonBox->button(which)->click();
  };
  const std::function<void(Dlg&)> no_edit = [](Dlg&) {};
  const std::function<void(Dlg&)> shift_edit = [](Dlg& dlg) {
    for (const auto& row : dlg.rows())
      if (row.channel->rail == 1 && row.channel->num == 2)
        row.shift->setValue(row.shift->value() + 17);
  };
  const std::function<void(Dlg&)> cancel = [&](Dlg& dlg) { click(dlg, {Button::Cancel}); };
  const std::function<void(Dlg&)> ok = [&](Dlg& dlg) { click(dlg, {Button::Ok}); };
  struct Case
  {
    const char* what;
    std::function<void(Dlg&)> edit;
    std::function<void(Dlg&)> end;
    int mode_while_open;  // after the edit, before the end
    int mode_after;
  };
  const Case cases[] = {
      {"Cancel", no_edit, cancel, 0, 0},
      {"window closed", no_edit,
       [](Dlg& dlg) {
         dlg.show();
         dlg.close();
       },
       0, 0},
      {"Apply, Cancel", no_edit,
       [&](Dlg& dlg) {
         click(dlg, {Button::Apply, Button::Cancel});
       },
       0, 0},
      {"Apply, OK", no_edit,
       [&](Dlg& dlg) {
         click(dlg, {Button::Apply, Button::Ok});
       },
       0, 0},
      {"delay edit, OK",
       [](Dlg& dlg) {
         dlg.form().sb_delay_max->setValue(150);
         dlg.form().note_delay->setText("33");
       },
       ok, 0, 0},
      {"shift edit, Cancel", shift_edit, cancel, 5, 0},
      {"shift edit, Reset, OK", shift_edit,
       [&](Dlg& dlg) {
         click(dlg, {Button::Reset, Button::Ok});
       },
       5, 0},
      {"alternative switch, Cancel", [](Dlg& dlg) { dlg.form().cb_alt_shift->setChecked(true); },
       cancel, 6, 0},
      {"Restore Defaults, Cancel", [&](Dlg& dlg) { click(dlg, {Button::RestoreDefaults}); }, cancel,
       5, 0},
      {"shift edit, Apply, Cancel", shift_edit,
       [&](Dlg& dlg) {
         click(dlg, {Button::Apply, Button::Cancel});
       },
       5, 5},
      {"shift edit, OK", shift_edit, ok, 5, 5},
      {"group edit, OK",
       [](Dlg& dlg) { dlg.form().sb_group->setValue(dlg.form().sb_group->value() + 3); }, ok, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->setShiftMode(0);
    const shifts::Values off = view->GetShifts();
    ASSERT_FALSE(off.empty());
    for (const auto& [key, value] : off)
      ASSERT_EQ(value, 0);
    int while_open = -1;
    OnExec([&](Dlg& dlg) {
      // Opening alone changes nothing.
      EXPECT_EQ(app->getShiftMode(), 0);
      c.edit(dlg);
      while_open = app->getShiftMode();
      c.end(dlg);
      return dlg.result();
    });
    app->showShiftTuneDlg(static_cast<int>(band));
    EXPECT_EQ(while_open, c.mode_while_open);
    EXPECT_EQ(app->getShiftMode(), c.mode_after);
    EXPECT_EQ(Application::settings_state().shift_mode, c.mode_after);
    if (c.mode_after == 0)
      EXPECT_EQ(view->GetShifts(), off);
    else
      EXPECT_NE(view->GetShifts(), off);
  }
  EXPECT_TRUE(boxes.empty());
}

// A scheme file that cannot be written is told in an "Error" box naming it, when the dialog ends
// with changed shifts (they stay in use) and again when the recording closes; nothing else fails.
TEST_F(ShiftTuneControllerTest, AnUnwritableShiftFolderIsTold)
{
  // A file where the folder of the scheme files should be.
  const QString folder = shifts::Storage::folder();
  QDir(folder).removeRecursively();
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  DrawDataWidget* view = main_window()->ui->widget_data_draw;
  const std::string scheme =
      data_server::LoadPassport(passport("standard.xml").toStdString()).scheme_name;
  app->setShiftMode(5);

  // Ending without a change writes nothing, so nothing is told.
  OnExec([](shifts::ShiftTuneDlg& dlg) {
    dlg.reject();
    return 0;
  });
  app->showShiftTuneDlg(-1);
  EXPECT_TRUE(boxes.empty());

  OnExec([&](shifts::ShiftTuneDlg& dlg) {
    dlg.rows().front().shift->setValue(dlg.rows().front().shift->value() + 250);
    dlg.accept();
    return 1;
  });
  const shifts::Values before = view->GetShifts();
  app->showShiftTuneDlg(-1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(shift_file(scheme))))
      << boxes[0].text.toStdString();
  // The edit is still in force while the recording is open.
  EXPECT_NE(view->GetShifts(), before);

  app->ClosePsp();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].title, "Error");
  EXPECT_EQ(boxes[1].text, boxes[0].text);
  EXPECT_FALSE(QFileInfo(folder).isDir());
  QFile::remove(folder);
}

}  // namespace

namespace {

// A band of the band panel asks for the dialog: it opens on that band.
TEST_F(ShiftTuneControllerTest, TheBandPanelOpensTheDialogOnItsBand)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  Ui_MainWindow& ui = *main_window()->ui;
  const std::size_t band = *ui.widget_areas->GetAreas().GetArea({2, 4});
  std::optional<std::size_t> shown;
  OnExec([&](shifts::ShiftTuneDlg& dlg) {
    shown = dlg.current_area();
    return 0;
  });
  emit ui.widget_areas->showShiftTuneDlg(band);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(shown, band);
}

}  // namespace
