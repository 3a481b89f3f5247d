/*
 * Drives the shift tuning dialog through its widgets and checks the shift table and layout it
 * hands back, along with the change signals it emits. Each dialog edits copies of the fixture's
 * table and layout, so a test reads results from shifts() and areas() and uses the originals as
 * the state before editing. Apply sets a checkpoint, which Cancel and Reset return to, and a band
 * switch with pending edits asks whether to apply them. Questions go to a recording handler
 * instead of a message box. The settings state is shared by all dialogs a test opens, and it
 * carries the chosen band and the window geometry from one to the next.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "areas/area_loader.h"
#include "areas/calc.h"
#include "areas/desc.h"
#include "data/data.h"
#include "data_server/test_server.h"
#include "settings/settings.h"
#include "shifts/shift_storage.h"
#include "shift_tune/shift_tune_dlg.h"
#include "support/channel_builder.h"
#include "ui_shift_tune_dlg.h"

namespace {

using data::ChannelKey;
using shifts::ShiftTuneDlg;

// The standard recording (rails 1 and 2, channels 1-8 and the magnetic lane on each) in its
// default layout: rail 1's bands above the line, rail 2's below.
struct ShiftTuneDlgTest : testing::Test
{
  data_server::TestServer server;
  std::unique_ptr<Data> data;
  areas::Calc layout;
  shifts::Shifts table;
  // Dialogs hold on to this object and write the chosen list item and their geometry into it, the
  // latter as late as their destructor, so it has to outlive them.
  settings::SettingsState state;
  // The title and text of each question asked, in order. The reply is answer_yes as it stands when
  // the question comes, so a test sets it before the step that asks.
  std::vector<std::pair<QString, QString>> questions;
  bool answer_yes = false;

  ShiftTuneDlgTest()
  {
    // The layout and the table are both built from the channels of this recording, so it has to be
    // loaded first.
    data = std::make_unique<Data>(server.passport("standard.xml"), server.port(), server.host());
    areas::AreaLoader::load(data->scheme(), *data->channels(), layout);
    shifts::Storage::load_psp(*data->channels(), table, nullptr);
    table.SetOrientation(data->orientation());
  }

  // The band holding the key in the layout.
  std::size_t band_of(ChannelKey key) { return *layout.GetArea(key); }

  // Opens a dialog on the given band, where -1 means that no band is asked for. The question
  // handler captures the fixture, so the dialog must not outlive it. Changes to the fixture's
  // table or layout have to be made before this call, because the dialog takes its own copies.
  std::unique_ptr<ShiftTuneDlg> Open(int band)
  {
    utils::Dialogs dialogs;
    dialogs.question = [this](QWidget*, const QString& title, const QString& text) {
      questions.emplace_back(title, text);
      return answer_yes;
    };
    shifts::ShiftTuneEnv env{state, DrawParameters{}, std::move(dialogs), nullptr};
    return std::make_unique<ShiftTuneDlg>(layout, *data, table, nullptr, band, std::move(env));
  }

  // Finds a shown row by rail and channel number, and throws if the band does not show that
  // channel. The reference points into the dialog's own rows, so look it up again after anything
  // that may rebuild them, such as a band switch.
  static const ShiftTuneDlg::Row& row_of(ShiftTuneDlg& dlg, ChannelKey key)
  {
    for (const auto& row : dlg.rows())
      if (row.channel->rail == key.rail && row.channel->num == key.num)
        return row;
    throw std::runtime_error("no row");
  }
  static QAbstractButton* button(ShiftTuneDlg& dlg, QDialogButtonBox::StandardButton which)
  {
    return dlg.form().buttonBox->button(which);
  }
};

TEST_F(ShiftTuneDlgTest, BandListNamesEveryBandWithChannelsAndOpensTheAskedOne)
{
  const std::size_t band_42 = band_of({1, 2});
  auto dlg = Open(static_cast<int>(band_42));
  QComboBox* list = dlg->form().cb_areas;
  // Ten channel bands (five per rail); the line has no channels and no item.
  ASSERT_EQ(list->count(), 10);
  EXPECT_EQ(list->currentData().toULongLong(), band_42);
  // Bands count from zero in the layout and from one in the list. Each name is followed by a comma
  // and a space, the last one too, hence the ending.
  EXPECT_EQ(list->currentText(), QString("%1: 1:42+, 1:42-, ").arg(band_42 + 1));
  EXPECT_EQ(dlg->current_area(), band_42);
  // What is remembered is the position in the list, not the band number. The two can differ,
  // because a band without channels has no item.
  EXPECT_EQ(state.prev_area_shift_tune, list->currentIndex());
  ASSERT_EQ(dlg->rows().size(), 2u);
  // The pair of a row is the same channel on the other rail.
  EXPECT_EQ(row_of(*dlg, {1, 2}).pair->rail, 2);
  EXPECT_EQ(dlg->windowTitle(), "Tune Area");
}

TEST_F(ShiftTuneDlgTest, WithoutABandTheSavedItemOrTheFirstIsChosen)
{
  struct Case
  {
    int saved;
    int expected_index;
  };
  // With ten items the valid positions are 0 to 9. So 3 is kept, while 10, the first one past the
  // end, falls back to 0 just as -1 and 1000 do. The position really used is then written back to
  // the state.
  for (const Case& c : {Case{3, 3}, Case{10, 0}, Case{-1, 0}, Case{1000, 0}}) {
    state.prev_area_shift_tune = c.saved;
    auto dlg = Open(-1);
    EXPECT_EQ(dlg->form().cb_areas->currentIndex(), c.expected_index) << c.saved;
    EXPECT_EQ(state.prev_area_shift_tune, c.expected_index) << c.saved;
  }
}

TEST_F(ShiftTuneDlgTest, BothRailsStoresTheShiftOnThePartnerToo)
{
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);
  // The box for both rails is ticked when the dialog opens, so this one edit reaches channel 2 on
  // both rails and still emits a single signal.
  row_of(*dlg, {1, 2}).shift->setValue(25);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 2}), 25);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {2, 2}), 25);

  dlg->form().cb_both_rail->setChecked(false);
  const int partner_before = dlg->shifts().get(shifts::eModeShift, {2, 3});
  row_of(*dlg, {1, 3}).shift->setValue(-12);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 3}), -12);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {2, 3}), partner_before);
  // The direction button follows the sign of the shift and is down for a negative one.
  EXPECT_TRUE(row_of(*dlg, {1, 3}).direction->isChecked());

  row_of(*dlg, {1, 3}).group->setValue(7);
  // Three edits have been made, 25, -12 and 7, with one signal each. Unticking the box for both
  // rails emitted none.
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeGroup, {1, 3}), 7);
}

TEST_F(ShiftTuneDlgTest, DelayWindowStaysTenWideAndFollowsThePairBand)
{
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  auto& ui = dlg->form();
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);

  // The end being edited wins and the other one gives way. With the minimum at 45, a maximum of 50
  // leaves only 5, so the minimum moves down to 40. Later a minimum of 100 against a maximum of
  // 105 moves the maximum up to 110.
  ui.sb_delay_min->setValue(45);
  ui.sb_delay_max->setValue(50);
  EXPECT_EQ(ui.sb_delay_min->value(), 40);
  EXPECT_EQ(ui.sld_delay_min->value(), 40);
  ui.sb_delay_max->setValue(105);
  ui.sb_delay_min->setValue(100);
  EXPECT_EQ(ui.sb_delay_max->value(), 110);

  const auto delays = dlg->areas().GetDelays();
  // The band of the same channels on the other rail takes the same window, while a band of other
  // channels keeps the one from the layout.
  EXPECT_EQ(delays[band_of({1, 2})], areas::Calc::Bar(100, 110));
  EXPECT_EQ(delays[band_of({2, 2})], areas::Calc::Bar(100, 110));
  EXPECT_EQ(delays[band_of({1, 4})], layout.GetDelays()[band_of({1, 4})]);
  // Only a lower bound is checked, because an edit that also moves the other end may signal more
  // than once.
  EXPECT_GE(changed.count(), 4);
}

TEST_F(ShiftTuneDlgTest, LineDelaysAreTheNumbersOfTheText)
{
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  auto& ui = dlg->form();
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);
  // Anything that is not part of a number separates numbers, and a minus belongs to the number
  // after it. This text gives 10, 20, 20 and -5, and the set drops the repeated 20.
  ui.note_delay->setText("a10b20,20;-5");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(dlg->areas().GetNoteDelays()[band_of({1, 2})], (std::set<int>{-5, 10, 20}));
  EXPECT_EQ(dlg->areas().GetNoteDelays()[band_of({2, 2})], (std::set<int>{-5, 10, 20}));
  // The field keeps the text as typed. It is rewritten from the stored set only when the dialog
  // refreshes it, as Reset does below: in ascending order, with a space after each number.
  EXPECT_EQ(ui.note_delay->text(), "a10b20,20;-5");

  button(*dlg, QDialogButtonBox::Apply)->click();
  button(*dlg, QDialogButtonBox::Reset)->click();
  EXPECT_EQ(ui.note_delay->text(), "-5 10 20 ");

  // A number beyond int is no line the user can have meant.
  ui.note_delay->setText("99999999999 7");
  EXPECT_EQ(dlg->areas().GetNoteDelays()[band_of({1, 2})], (std::set<int>{7}));
  ui.note_delay->setText("none");
  EXPECT_TRUE(dlg->areas().GetNoteDelays()[band_of({1, 2})].empty());
}

TEST_F(ShiftTuneDlgTest, DirectionButtonNegatesAndCommonShiftKeepsDirections)
{
  auto dlg = Open(static_cast<int>(band_of({1, 6})));  // 70+, 70-, 70/14
  // These references may be kept for the whole test, because the band is not switched.
  const auto& r6 = row_of(*dlg, {1, 6});
  const auto& r7 = row_of(*dlg, {1, 7});
  const auto& r8 = row_of(*dlg, {1, 8});
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);

  r6.shift->setValue(30);
  r6.direction->click();
  EXPECT_EQ(r6.shift->value(), -30);
  EXPECT_TRUE(r6.direction->isChecked());
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 6}), -30);
  r6.direction->click();
  EXPECT_EQ(r6.shift->value(), 30);
  EXPECT_FALSE(r6.direction->isChecked());
  // One signal for the value set and one for each of the two clicks, although a click changes both
  // the button and the spin box.
  EXPECT_EQ(changed.count(), 3);

  // r7 points backward; r8 is left out of the common controls.
  r7.shift->setValue(-5);
  r8.shift->setValue(3);
  r8.visible->click();
  changed.clear();
  // The common value gives the size and each row keeps its own direction: channel 6 takes 40, and
  // channel 7, which stood at -5, takes -40 on both rails. Channel 8 stays at 3. All of this is
  // announced by one signal.
  dlg->form().sb_shift->setValue(40);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 6}), 40);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 7}), -40);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {2, 7}), -40);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 8}), 3);

  // The slider and the spin box show the same number, and the group value goes into the row with
  // its sign as it is.
  dlg->form().sld_group->setValue(-15);
  EXPECT_EQ(dlg->form().sb_group->value(), -15);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeGroup, {1, 6}), -15);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeGroup, {1, 8}), table.get(shifts::eModeGroup, {1, 8}));
}

TEST_F(ShiftTuneDlgTest, AlternativeShiftsAreShownAndEdited)
{
  // Set before the dialog opens, because later changes to this table do not reach the dialog's
  // copy.
  table.set(shifts::eModeAlt, {1, 2}, 11);
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);
  EXPECT_EQ(dlg->shift_mode(), 5);
  dlg->form().cb_alt_shift->setChecked(true);
  // The switch changes what is displayed and not a stored shift, yet it is announced like an edit.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(dlg->shift_mode(), 6);
  EXPECT_EQ(row_of(*dlg, {1, 2}).shift->value(), 11);
  // No alternative: the regular shift shows.
  EXPECT_EQ(row_of(*dlg, {1, 3}).shift->value(), table.get(shifts::eModeShift, {1, 3}));

  row_of(*dlg, {1, 3}).shift->setValue(77);
  // items() gives the stored fields themselves, which shows that the edit went into the
  // alternative and left the regular shift alone.
  EXPECT_EQ(dlg->shifts().items().at({1, 3}).alt, 77);
  EXPECT_EQ(dlg->shifts().items().at({1, 3}).shift, table.items().at({1, 3}).shift);
}

TEST_F(ShiftTuneDlgTest, UnderOrientationOneNonContinuousShiftsShowAndStoreNegated)
{
  // The table and the recording each hold an orientation, so both are set, and before the dialog
  // is opened.
  table.SetOrientation(data::eBoiler);
  data->set_orientation(data::eBoiler);
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  const int stored = table.items().at({1, 2}).shift;
  // Zero equals its own negation, so with a stored zero the next check would prove nothing.
  ASSERT_NE(stored, 0);
  EXPECT_EQ(row_of(*dlg, {1, 2}).shift->value(), -stored);
  row_of(*dlg, {1, 2}).shift->setValue(20);
  EXPECT_EQ(dlg->shifts().items().at({1, 2}).shift, -20);

  // The magnetic lane is continuous: shown as stored.
  auto mm = Open(static_cast<int>(band_of({1, data->channels()->items().back().num})));
  ASSERT_EQ(mm->rows().size(), 1u);
  const auto key = ChannelKey{1, mm->rows()[0].channel->num};
  EXPECT_EQ(mm->rows()[0].shift->value(), table.items().at(key).shift);
}

TEST_F(ShiftTuneDlgTest, BandSwitchAsksOnlyAboutPendingEdits)
{
  const int band_a = static_cast<int>(band_of({1, 2}));
  struct Case
  {
    bool edit;
    bool yes;
    std::size_t questions;
    int applied_after;  // shift of {1,2} the dialog returns to on Cancel
    int emitted;
  };
  const int original = table.get(shifts::eModeShift, {1, 2});
  // Yes makes 33 the new checkpoint and emits nothing, since the values stay as they are. No goes
  // back to the original and has to announce that once. Without an edit there is neither a
  // question nor a signal. Each round opens a new dialog on the unchanged fixture table, so the 33
  // applied in the first does not reach the second.
  for (const Case& c : {Case{true, true, 1, 33, 0}, Case{true, false, 1, original, 1},
                        Case{false, false, 0, original, 0}}) {
    questions.clear();
    answer_yes = c.yes;
    auto dlg = Open(band_a);
    if (c.edit)
      row_of(*dlg, {1, 2}).shift->setValue(33);
    // Created after the edit, so it counts only the signals of the band switch.
    QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);
    dlg->form().cb_areas->setCurrentIndex(dlg->form().cb_areas->currentIndex() + 1);
    ASSERT_EQ(questions.size(), c.questions);
    if (!questions.empty()) {
      EXPECT_EQ(questions[0].first, QString::fromUtf8("Смещения"));
      EXPECT_EQ(questions[0].second,
                QString::fromUtf8("Имеются не сохраненные значения, применить?"));
    }
    EXPECT_EQ(changed.count(), c.emitted) << c.edit << c.yes;
    EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 2}), c.applied_after);
    // Cancelling after the switch returns to the checkpoint, so an edit accepted with Yes stays
    // and one refused with No does not come back.
    dlg->reject();
    EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 2}), c.applied_after);
  }
}

TEST_F(ShiftTuneDlgTest, RestoreDefaultsBringsBackThePassportForShownRows)
{
  for (int rail : {1, 2}) {
    table.set(shifts::eModeShift, {rail, 2}, 500);
    table.set(shifts::eModeGroup, {rail, 2}, 9);
    table.set(shifts::eModeAlt, {rail, 2}, 44);
  }
  table.set(shifts::eModeShift, {1, 6}, 600);
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  auto& ui = dlg->form();
  ui.cb_alt_shift->setChecked(true);
  ui.sb_delay_min->setValue(20);
  // Moves the checkpoint to the current state, so the delay of 20 is part of it and survives the
  // restore below.
  button(*dlg, QDialogButtonBox::Apply)->click();
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);
  button(*dlg, QDialogButtonBox::RestoreDefaults)->click();

  EXPECT_FALSE(ui.cb_alt_shift->isChecked());
  const data::Channel* channel = data->channels()->get({1, 2});
  for (int rail : {1, 2}) {
    const auto& item = dlg->shifts().items().at({rail, 2});
    EXPECT_EQ(item.shift, channel->shift) << rail;
    EXPECT_EQ(item.group, data->channels()->get({rail, 2})->shift_group) << rail;
    // Only the shift and the group come from the passport; the alternative shift stays in the
    // table, although its switch is turned off.
    EXPECT_EQ(item.alt, 44) << rail;
  }
  EXPECT_EQ(dlg->shifts().items().at({1, 6}).shift, 600);  // not shown: untouched
  EXPECT_EQ(ui.sb_delay_min->value(), 20);                 // delays at the checkpoint
  EXPECT_EQ(row_of(*dlg, {1, 2}).shift->value(), channel->shift);
  EXPECT_GE(changed.count(), 1);
}

TEST_F(ShiftTuneDlgTest, CancelReturnsToTheLastApply)
{
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  auto& ui = dlg->form();
  row_of(*dlg, {1, 2}).shift->setValue(15);
  ui.sb_delay_max->setValue(120);
  // From here Cancel leads back to 15 and 120 and no longer to the values the dialog opened with.
  button(*dlg, QDialogButtonBox::Apply)->click();
  row_of(*dlg, {1, 2}).shift->setValue(99);
  ui.sb_delay_max->setValue(90);
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);
  button(*dlg, QDialogButtonBox::Cancel)->click();
  // The shift and the delay go back together, under a single signal.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(dlg->shifts().get(shifts::eModeShift, {1, 2}), 15);
  EXPECT_EQ(dlg->areas().GetDelays()[band_of({1, 2})].b, 120);
  EXPECT_EQ(row_of(*dlg, {1, 2}).shift->value(), 15);
}

// The dialog's mode is for the owner to show only after a shift edit; the checkpoint keeps that
// as it keeps the values, and a band switch asks about it as about any pending edit.
TEST_F(ShiftTuneDlgTest, ShiftModeIsInForceAfterAShiftEditUpToTheCheckpoint)
{
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  auto& ui = dlg->form();
  EXPECT_FALSE(dlg->shift_mode_in_force());
  ui.sb_delay_max->setValue(130);
  ui.note_delay->setText("12");
  EXPECT_FALSE(dlg->shift_mode_in_force());
  button(*dlg, QDialogButtonBox::Apply)->click();
  EXPECT_FALSE(dlg->shift_mode_in_force());
  // Delay and line edits left the mode out of force, even once applied; a change of a group value
  // is enough to bring it in.
  row_of(*dlg, {1, 2}).group->setValue(4);
  EXPECT_TRUE(dlg->shift_mode_in_force());
  // The last Apply came before the group edit, so the checkpoint still has the mode out of force.
  button(*dlg, QDialogButtonBox::Reset)->click();
  EXPECT_FALSE(dlg->shift_mode_in_force());

  // Only the alternative switch: still a pending edit on a band switch.
  ui.cb_alt_shift->setChecked(true);
  EXPECT_TRUE(dlg->shift_mode_in_force());
  ui.cb_areas->setCurrentIndex(ui.cb_areas->currentIndex() + 1);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_FALSE(dlg->shift_mode_in_force());  // answered No

  ASSERT_FALSE(dlg->rows().empty());
  // Adding 9 makes sure the value really changes, since a spin box emits nothing when it is set to
  // the value it already has.
  dlg->rows().front().shift->setValue(dlg->rows().front().shift->value() + 9);
  button(*dlg, QDialogButtonBox::Apply)->click();
  // Apply recorded the mode as being in force, so cancelling keeps it that way.
  dlg->reject();
  EXPECT_TRUE(dlg->shift_mode_in_force());
}

TEST_F(ShiftTuneDlgTest, LayoutWithoutRecordingChannelsHandsOverTheTableUnchanged)
{
  areas::Desc desc;
  desc.Push({{7, 1}, {7, 2}}, 1);  // a rail the recording lacks
  desc.PushCoordLine();
  // Starts from an empty layout, so that no band of the standard one remains.
  layout = areas::Calc();
  layout.SetDesc(desc, *data->channels());
  auto dlg = Open(-1);
  auto& ui = dlg->form();
  EXPECT_EQ(ui.cb_areas->count(), 0);
  EXPECT_TRUE(dlg->rows().empty());
  QSignalSpy changed(dlg.get(), &ShiftTuneDlg::onAreaChanged);
  ui.sb_delay_max->setValue(200);
  ui.note_delay->setText("5 6");
  // With no band to edit, the delay fields have nowhere to store a value: they emit nothing and
  // the layout stays equal to the original.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(dlg->areas().GetDelays(), layout.GetDelays());
  EXPECT_EQ(dlg->areas().GetNoteDelays(), layout.GetNoteDelays());

  ui.cb_alt_shift->setChecked(true);
  ui.sb_shift->setValue(50);
  button(*dlg, QDialogButtonBox::RestoreDefaults)->click();
  // The shift controls still signal without any rows, at least once for each of the three actions
  // above, but the table they hand over is unchanged.
  EXPECT_GE(changed.count(), 3);
  EXPECT_EQ(dlg->shifts(), table);
  // Rules out that the comparison above held merely because both tables were empty.
  EXPECT_FALSE(dlg->shifts().items().empty());
}

TEST_F(ShiftTuneDlgTest, RowsShowTheChannelNamesInTheirTrendColours)
{
  auto dlg = Open(static_cast<int>(band_of({1, 2})));
  const DrawParameters params;
  const auto labels = dlg->form().frame_channels->findChildren<QLabel*>("label_name");
  QStringList sheets;
  QStringList texts;
  // The dialog is never shown, so isVisible() would be false for every label. isVisibleTo() tells
  // whether a label would appear if the dialog were.
  for (QLabel* label : labels)
    if (label->isVisibleTo(dlg.get())) {
      texts << label->text();
      sheets << label->styleSheet();
    }
  EXPECT_TRUE(texts.contains("1:42+"));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Смщ. ")));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Грп. ")));
  EXPECT_FALSE(texts.contains("Channel"));  // the form's own header is gone
  // The style sheet is compared as a whole string, so the spacing here has to match the dialog's
  // exactly.
  const QString forward = QString("QLabel {color: %1; background-color: %2;}")
                              .arg(params.signal_forward.name(), params.background.name());
  const QString backward = QString("QLabel {color: %1; background-color: %2;}")
                               .arg(params.signal_backward.name(), params.background.name());
  EXPECT_TRUE(sheets.contains(forward));
  EXPECT_TRUE(sheets.contains(backward));
}

// Channel names come from the data server: the rows and the band list show them as text.
TEST(ShiftTuneDlgServerText, ChannelNamesAreShownAsText)
{
  // A file stands in for /dev/zero, so that a fault shows as a failure rather than a hang.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string image = dir.filePath("zero.png").toStdString();
  // Creates an empty file, so the image tag below names something that exists.
  QFile(QString::fromStdString(image)).open(QIODevice::WriteOnly);
  // Each name would look different if it were read as rich text: the tags would vanish and "a
  // &amp; b" would turn into "a & b".
  const std::vector<std::string> names = {"<img src=\"" + image + "\">", "<b>bold</b>", "a &amp; b",
                                          "<a href=\"x\">link</a>"};
  Data::Offline offline;
  offline.info.name = "hostile";
  offline.info.scheme_name = "hostile";
  data::ChannelKeys band;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const ChannelKey key{1, static_cast<int>(i) + 1};
    offline.info.channels.push_back(
        test_support::ChannelBuilder(key).name(names[i]).ultrasound(10, 100).trend(1));
    band += key;
  }
  offline.range = {0, 100000, 1000};
  Data data(std::move(offline));
  areas::Desc desc;
  desc.Push(band, 1);
  areas::Calc layout;
  layout.SetDesc(desc, *data.channels());
  shifts::Shifts table;
  shifts::Storage::load_psp(*data.channels(), table, nullptr);
  settings::SettingsState state;
  ShiftTuneDlg dlg(layout, data, table, nullptr, 0, {state, DrawParameters{}, {}, nullptr});

  ASSERT_EQ(dlg.rows().size(), names.size());
  auto* grid = qobject_cast<QGridLayout*>(dlg.form().frame_channels->layout());
  ASSERT_NE(grid, nullptr);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // Row i of the grid belongs to name i, and column 2 holds the label with the name.
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(static_cast<int>(i), 2)->widget());
    ASSERT_NE(label, nullptr);
    const QString expected = "1:" + QString::fromStdString(names[i]);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), expected);
    // The label has to be wide enough for the raw characters; a size worked out from rendered
    // markup would not include the tags.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(expected));
  }
  // A combo box shows its items as text.
  EXPECT_EQ(dlg.form().cb_areas->currentText(),
            QString::fromStdString("1: 1:" + names[0] + ", 1:" + names[1] + ", 1:" + names[2] +
                                   ", 1:" + names[3] + ", "));
}

// The geometry is stored when the dialog goes, if it was shown; a dialog never shown leaves the
// stored one as it was (none stays none).
TEST_F(ShiftTuneDlgTest, DestructorStoresTheGeometryOfAShownDialog)
{
  state.shift_tune_geometry.clear();
  // The dialog is destroyed at once without having been shown.
  Open(-1).reset();
  EXPECT_TRUE(state.shift_tune_geometry.isEmpty());
  {
    auto dlg = Open(-1);
    dlg->show();
    // Hidden again before it is destroyed: what counts is that the dialog was shown at some time,
    // not that it is visible at the end.
    dlg->hide();
  }
  EXPECT_FALSE(state.shift_tune_geometry.isEmpty());
  const QByteArray stored = state.shift_tune_geometry;
  Open(-1).reset();
  EXPECT_EQ(state.shift_tune_geometry, stored);
}

}  // namespace
