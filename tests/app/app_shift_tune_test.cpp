#include <filesystem>

#include <QAction>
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
#include "shifts/shift_tune_dlg.h"
#include "ui_shift_tune_dlg.h"

namespace {

// The controller opens the shift tuning dialog through DialogHooks::Exec; each test drives the
// dialog from there instead of a modal loop.
class ShiftTuneControllerTest : public ControllerTest
{
protected:
  void TearDown() override
  {
    DialogHooks::SetExec({});
    ControllerTest::TearDown();
  }

  // Runs `drive` on the dialog instead of its modal loop; counts the dialogs opened.
  void OnExec(std::function<int(shifts::ShiftTuneDlg&)> drive)
  {
    DialogHooks::SetExec([this, drive](QDialog* dialog) {
      ++opened;
      auto* tune = qobject_cast<shifts::ShiftTuneDlg*>(dialog);
      EXPECT_NE(tune, nullptr);
      return tune ? drive(*tune) : 0;
    });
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

  app->OpenPsp(passport("standard.xml"));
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
  app->OpenPsp(passport("standard.xml"));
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
  app->OpenPsp(passport("standard.xml"));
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

}  // namespace

namespace {

// A band of the band panel asks for the dialog: it opens on that band.
TEST_F(ShiftTuneControllerTest, TheBandPanelOpensTheDialogOnItsBand)
{
  app->OpenPsp(passport("standard.xml"));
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
