// The record editor: loading and reading back a record, Save enabling, the speed, thread,
// position and channel fields, and the action switching the record type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "data/channels.h"
#include "notebook/channel_select_widget.h"
#include "notebook/defect_code_combo.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_parameters.h"
#include "notebook/ntb_type_widget.h"

namespace {

using notebook::NoteRecDlg;
using notebook::Parameters;
using quorvex_data_lib::NotebookRecord;

data::Channel channel(int rail, int num, const char* name)
{
  data::Channel c;
  c.rail = rail;
  c.num = num;
  c.name = name;
  return c;
}

const Parameters& parameters()
{
  static const Parameters p;  // the built-in tables
  return p;
}

const data::Channels& channels()
{
  static const data::Channels list(
      {channel(2, 1, "C"), channel(1, 2, "B"), channel(1, 1, "A"), channel(2, 0, "D")});
  return list;
}

NotebookRecord stored()
{
  NotebookRecord r;
  r.id = 4;
  r.mark_coord = 1500;
  r.km = 12;
  r.mm = 345678;
  r.defect_code = "10.1";
  r.exam = "own exam";
  r.description = "desc";
  r.action = "3 часа";
  r.placement = "line1\nline2";
  r.speed_limit = 40;
  r.thread = -1;
  r.included = true;
  r.channel = {"A"};
  r.lat = 55.5;
  r.lon = std::nullopt;
  return r;
}

struct Editor
{
  NoteRecDlg dlg{nullptr, parameters(), channels()};
  Ui_NoteRecDialog& ui = dlg.ui();
  bool save() const { return ui.btn_save->isEnabled(); }
};

TEST(NoteRecDlg, AStoredRecordRoundTripsAndSaveFollowsTheDifference)
{
  const NotebookRecord r = stored();
  Editor e;
  e.dlg.SetRec(r);
  EXPECT_FALSE(e.save());
  EXPECT_EQ(e.ui.edt_km->text(), "12");
  EXPECT_EQ(e.ui.edt_m->text(), "345");
  EXPECT_EQ(e.ui.edt_mm->text(), "678");
  EXPECT_EQ(e.ui.cb_thread->currentText(), "Left");
  EXPECT_EQ(e.ui.cb_speed->currentText(), "40");
  EXPECT_EQ(e.ui.w_channels->checkedItems(), QStringList({"A"}));
  EXPECT_EQ(e.ui.w_channels->items(), QStringList({"A", "B"}));  // rail 1 only
  EXPECT_TRUE(e.ui.cb_defect_code->currentText().startsWith("10.1 "));

  e.ui.edt_desc->setText("other");
  EXPECT_TRUE(e.save());
  EXPECT_EQ(e.dlg.record().description, "other");
  e.ui.edt_desc->setText("desc");
  EXPECT_FALSE(e.save());
  // Everything read back equals the stored record, lat and lon included.
  const NotebookRecord& back = e.dlg.record();
  EXPECT_EQ(back.defect_code, "10.1");
  EXPECT_EQ(back.exam, "own exam");
  EXPECT_EQ(back.placement, "line1\nline2");
  EXPECT_EQ(back.lat, std::optional<double>(55.5));
  EXPECT_FALSE(back.lon.has_value());
  EXPECT_TRUE(back.included);
  EXPECT_EQ(back.id, 4);
}

TEST(NoteRecDlg, ANewRecordCanBeSavedAtOnceWithoutPosition)
{
  Editor e;
  e.dlg.NewRec(1, 2500, {7, 12345}, {"B"});
  EXPECT_TRUE(e.save());
  const NotebookRecord& r = e.dlg.record();
  EXPECT_EQ(r.id, -1);
  EXPECT_EQ(r.mark_coord, 2500);
  EXPECT_EQ(r.km, 7);
  EXPECT_EQ(r.mm, 12345);
  EXPECT_EQ(r.thread, 1);
  EXPECT_FALSE(r.included);
  EXPECT_EQ(r.ntb_type, "");
  EXPECT_EQ(r.speed_limit, 0);
  EXPECT_EQ(r.channel, (std::set<std::string>{"B"}));
  // Absent until the GPS request fills them: never saved at 0,0.
  EXPECT_FALSE(r.lat.has_value());
  EXPECT_FALSE(r.lon.has_value());
}

TEST(NoteRecDlg, SpeedLimitsOffTheListAreKeptAndTypedNumbersCount)
{
  struct Case
  {
    int stored;
    QString shown;
    int after_edit;
  };
  const Case cases[] = {{15, "15", 15},    {250, "250", 250}, {-1, "Close", -1},
                        {0, "Default", 0}, {200, "200", 200}, {-7, "Close (-7)", -7}};
  for (const Case& c : cases) {
    NotebookRecord r = stored();
    r.speed_limit = c.stored;
    Editor e;
    e.dlg.SetRec(r);
    EXPECT_EQ(e.ui.cb_speed->currentText(), c.shown) << c.stored;
    e.ui.edt_desc->setText("changed");
    EXPECT_EQ(e.dlg.record().speed_limit, c.after_edit) << c.stored;
  }

  const NotebookRecord kept = stored();
  Editor e;
  e.dlg.SetRec(kept);
  e.ui.cb_speed->setEditText("35");
  EXPECT_EQ(e.dlg.record().speed_limit, 35);
  EXPECT_TRUE(e.save());
  e.ui.cb_speed->setEditText("fast");
  EXPECT_FALSE(e.save());
  e.ui.cb_speed->setEditText("60");
  EXPECT_TRUE(e.save());
  EXPECT_EQ(e.dlg.record().speed_limit, 60);
  EXPECT_EQ(e.ui.cb_speed->count(), 22);  // typing adds no entry
}

TEST(NoteRecDlg, ThreadAndPositionFields)
{
  NotebookRecord r = stored();
  r.thread = 5;
  Editor e;
  e.dlg.SetRec(r);
  EXPECT_EQ(e.ui.cb_thread->currentIndex(), 2);
  e.ui.edt_desc->setText("x");
  EXPECT_EQ(e.dlg.record().thread, 0);

  struct Case
  {
    QString km, m, mm;
    int out_km, out_mm;
  };
  const Case cases[] = {
      {"-12", "", "", -12, 0}, {"0", "3000", "999", 0, 3000999}, {"4000", "1", "2", 4000, 1002}};
  for (const Case& c : cases) {
    e.ui.edt_km->setText(c.km);
    e.ui.edt_m->setText(c.m);
    e.ui.edt_mm->setText(c.mm);
    EXPECT_EQ(e.dlg.record().km, c.out_km);
    EXPECT_EQ(e.dlg.record().mm, c.out_mm);
  }
}

TEST(NoteRecDlg, TypingAnActionSwitchesTheRecordType)
{
  NotebookRecord r = stored();
  r.included = false;
  r.action = "";
  Editor e;
  e.dlg.SetRec(r);
  EXPECT_FALSE(e.save());
  e.ui.cb_action->setEditText(QStringLiteral("З"));
  EXPECT_TRUE(e.dlg.record().included);
  EXPECT_EQ(e.dlg.record().action, "З");
  EXPECT_TRUE(e.save());
  e.ui.cb_action->setEditText(QString());
  EXPECT_FALSE(e.dlg.record().included);
  EXPECT_FALSE(e.save());  // back to the stored record
}

TEST(NoteRecDlg, NamesOfAnotherRailAreKept)
{
  Editor fresh;
  fresh.dlg.NewRec(1, 0, {}, {"C", "A"});
  EXPECT_EQ(fresh.dlg.record().channel, (std::set<std::string>{"A", "C"}));
  EXPECT_EQ(fresh.ui.w_channels->items(), QStringList({"A", "B", "C"}));

  NotebookRecord r = stored();
  r.channel = {"B", "X&Y"};
  Editor e;
  e.dlg.SetRec(r);
  EXPECT_FALSE(e.save());
  e.ui.edt_desc->setText("changed");
  EXPECT_EQ(e.dlg.record().channel, (std::set<std::string>{"B", "X&Y"}));
  // The title shows a '&' as typed, not as a mnemonic.
  e.ui.w_channels->resize(400, 30);
  EXPECT_EQ(e.ui.w_channels->text(), QStringLiteral("B, X&&Y"));
}

TEST(NoteRecDlg, DefectCodeInputsFollowTheThreadListWidth)
{
  const NotebookRecord kept = stored();
  Editor e;
  e.dlg.SetRec(kept);
  e.dlg.resize(600, 500);
  e.dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(e.ui.cb_defect_code->maximumWidth(), e.ui.cb_thread->width());
  EXPECT_EQ(e.ui.cb_exam->maximumWidth(), e.ui.cb_thread->width());
  EXPECT_EQ(e.ui.cb_exam->minimumWidth(), 10);
}

}  // namespace

namespace {
TEST(NoteRecDlg, EmptyCodesStayEmptyWhenShown)
{
  NotebookRecord r = stored();
  r.defect_code = "";
  r.exam = "";
  Editor e;
  e.dlg.SetRec(r);
  e.dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(e.ui.cb_defect_code->currentText(), "");
  EXPECT_EQ(e.ui.cb_exam->currentText(), "");
  e.ui.edt_desc->setText("changed");
  EXPECT_EQ(e.dlg.record().defect_code, "");
}
}  // namespace
