// The editor's inputs: defect-code combo, record-type row and channel pop-up.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>

#include "notebook/channel_select_widget.h"
#include "notebook/defect_code_combo.h"
#include "notebook/ntb_type_widget.h"

namespace {

using notebook::ChannelSelectWidget;
using notebook::DefectCodeCombo;
using notebook::NtbTypeWidget;
using notebook::Parameters;
using quorvex_data_lib::NotebookRecord;

// The completion counts in the first test rest on these texts: all three contain "трещины" in some
// case, but only the first contains "стыке", as the second has "стыка".
const std::vector<Parameters::DefectCode> kCodes = {
    {"10.1", "10.1 Трещины в головке. В стыке."},
    {"20.2", "20.2 Поперечные трещины. Вне стыка."},
    {"ДС.10.1", "ДС.10.1 Трещины сердечника"},
};

TEST(DefectCodeCombo, SetGetAndCompletion)
{
  DefectCodeCombo combo;
  combo.setEditable(true);
  // The spy is attached before Init, so a signal sent while the list is being filled would be
  // counted too.
  QSignalSpy changed(&combo, &QComboBox::currentTextChanged);
  combo.Init(kCodes);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(combo.count(), 3);

  struct Case
  {
    std::string set;
    QString shown;
    std::string get;
  };
  // All cases run on one combo, so each must also replace what the one before it left: the empty
  // code has to clear "99.9".
  const Case cases[] = {
      {"10.1", "10.1 Трещины в головке. В стыке.", "10.1"},
      {"ДС.10.1", "ДС.10.1 Трещины сердечника", "ДС.10.1"},
      {"99.9", "99.9", "99.9"},  // unknown: shown and kept as typed
      {"", "", ""},
  };
  for (const Case& c : cases) {
    combo.Set(c.set);
    EXPECT_EQ(combo.currentText(), c.shown) << c.set;
    EXPECT_EQ(combo.Get(), c.get) << c.set;
  }
  // Still 0 after the whole loop: filling and Set are silent, so loading a record does not look
  // like an edit by the user.
  EXPECT_EQ(changed.count(), 0);
  combo.Set("10.1");
  // A line edit scrolls to its cursor, so position 0 keeps the start of a long description, where
  // the code stands, in view.
  EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0);

  // A description typed in another case stores its code; other text is the code itself.
  combo.setEditText("20.2 поперечные ТРЕЩИНЫ. вне стыка.");
  EXPECT_EQ(combo.Get(), "20.2");
  combo.setEditText("своя запись");
  EXPECT_EQ(combo.Get(), "своя запись");

  // Enter adds no item: the typed code survives.
  combo.lineEdit()->setFocus();
  combo.setEditText("77.7");
  // An editable QComboBox appends the typed text on Return by default, which would make the count
  // 4.
  QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.Get(), "77.7");

  // An item without a code stands for its text.
  combo.addItem("plain");
  // Index 3 is the item just appended after the three of kCodes.
  combo.setCurrentIndex(3);
  EXPECT_EQ(combo.Get(), "plain");

  // The completer offers every description containing the word, in any case.
  QCompleter* completer = combo.completer();
  ASSERT_NE(completer, nullptr);
  EXPECT_EQ(completer->filterMode(), Qt::MatchContains);
  EXPECT_EQ(completer->caseSensitivity(), Qt::CaseInsensitive);
  completer->setCompletionPrefix("трещины");
  EXPECT_EQ(completer->completionCount(), 3);
  completer->setCompletionPrefix("СТЫКЕ");
  EXPECT_EQ(completer->completionCount(), 1);

  combo.SetWidth(123);
  EXPECT_EQ(combo.maximumWidth(), 123);
  // SetWidth moves only the upper limit; the minimum stays at 10, so a layout can still shrink the
  // combo.
  EXPECT_EQ(combo.minimumWidth(), 10);
}

std::vector<Parameters::Type> types(std::initializer_list<Parameters::Type> list)
{
  return list;
}

NotebookRecord typed(const std::string& type, bool included)
{
  NotebookRecord r;
  r.ntb_type = type;
  r.included = included;
  return r;
}

// Children come in the order they were added, so an index here is the type's position in the list
// given to Init, and a button added for an unlisted type comes last.
QList<QRadioButton*> buttons(const NtbTypeWidget& w)
{
  return w.findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

TEST(NtbTypeWidget, SetReadTable)
{
  // The first flag is the `included` value a type gives. The second marks the type that stands for
  // an empty ntb_type: Report for an included record, Draft for one that is not.
  const auto reference = types({{"Report", true, true},
                                {"Draft", false, true},
                                {"Named", true, false},
                                {"A & B", false, false}});
  struct Case
  {
    const char* what;
    NotebookRecord in;
    int checked;  // button index
    std::string type_out;
    bool included_out;
  };
  // A listed type overrides the record's own flag: "Named" goes in as not included and reads back
  // as included. A name that matches no type exactly, even by case, gets a fifth button (index 4),
  // which keeps the record's name and flag.
  const Case cases[] = {
      {"empty included", typed("", true), 0, "", true},
      {"empty draft", typed("", false), 1, "", false},
      {"by name", typed("Named", false), 2, "Named", true},
      {"ampersand by stored name", typed("A & B", true), 3, "A & B", false},
      {"unknown", typed("Mine", true), 4, "Mine", true},
      {"case differs", typed("named", false), 4, "named", false},
  };
  for (const Case& c : cases) {
    NtbTypeWidget w;
    QSignalSpy changed(&w, &NtbTypeWidget::OnChanged);
    w.Init(reference);
    w.Set(c.in);
    EXPECT_EQ(changed.count(), 0) << c.what;
    const auto list = buttons(w);
    ASSERT_GT(list.size(), c.checked) << c.what;
    EXPECT_TRUE(list[c.checked]->isChecked()) << c.what;
    // Prefilled with a wrong name and the opposite flag, so the checks pass only if Read writes
    // both fields.
    NotebookRecord out = typed("junk", !c.included_out);
    w.Read(out);
    EXPECT_EQ(out.ntb_type, c.type_out) << c.what;
    EXPECT_EQ(out.included, c.included_out) << c.what;
  }
  NtbTypeWidget w;
  w.Init(reference);
  EXPECT_EQ(buttons(w)[3]->text(), "A && B");  // shown as typed, not as a mnemonic
  NotebookRecord none = typed("x", true);
  w.Read(none);  // nothing checked
  // With no button checked, Read still overwrites the record: "x" and true become an empty name
  // and false.
  EXPECT_EQ(none.ntb_type, "");
  EXPECT_FALSE(none.included);
}

TEST(NtbTypeWidget, SetReportAndClicks)
{
  NtbTypeWidget drafts;
  // Neither type is included or stands for an empty name, so SetReport(true) finds no match here,
  // and the empty included record set below needs a button of its own.
  drafts.Init(types({{"D1", false, false}, {"D2", false, false}}));
  QSignalSpy changed(&drafts, &NtbTypeWidget::OnChanged);
  drafts.SetReport(true);  // no included type, no extra button: nothing
  EXPECT_EQ(changed.count(), 0);
  drafts.SetReport(false);
  // Unlike Set, SetReport announces the change it makes; for false it takes the first type that is
  // not included.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(buttons(drafts)[0]->isChecked());

  // An extra button of an included record answers SetReport(true).
  drafts.Set(typed("", true));
  const auto list = buttons(drafts);
  ASSERT_EQ(list.size(), 3);
  EXPECT_TRUE(list[2]->isChecked());
  EXPECT_EQ(list[2]->text(), "");
  drafts.SetReport(false);
  drafts.SetReport(true);
  EXPECT_TRUE(list[2]->isChecked());
  // One signal from before, none from Set, then one for each of the two SetReport calls.
  EXPECT_EQ(changed.count(), 3);

  list[1]->click();
  EXPECT_EQ(changed.count(), 4);
  NotebookRecord out;
  drafts.Read(out);
  EXPECT_EQ(out.ntb_type, "D2");
}

TEST(ChannelSelectWidget, TicksTitleAndSignals)
{
  ChannelSelectWidget w;
  w.show();
  QSignalSpy items(&w, &ChannelSelectWidget::OnItemChanged);
  QSignalSpy list_changed(w.list(), &notebook::ChannelSelectList::OnItemsChanged);
  // The repeated name is deliberate input: setChecked by name ticks both "A" rows, while a name
  // not in the list is ignored.
  w.Init({"A", "B", "A"});
  w.setChecked("A", true);
  w.setChecked("none", true);
  EXPECT_EQ(items.count(), 0);
  EXPECT_EQ(list_changed.count(), 0);
  EXPECT_EQ(w.checkedItems(), QStringList({"A", "A"}));
  // Without the selectable flag a row can be ticked but not highlighted as a selection.
  EXPECT_EQ(w.list()->model->item(0)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);

  w.resize(300, 30);
  w.setChecked("A", false);
  // toggleItem acts as the user does and is announced, while setChecked is silent, so the count is
  // 1 after both calls.
  w.list()->toggleItem(w.list()->model->index(1, 0));
  ASSERT_EQ(items.count(), 1);
  EXPECT_EQ(items.last().at(0).toStringList(), QStringList({"B"}));
  w.list()->toggleItem(w.list()->model->index(0, 0));
  // Toggling goes by row, so the second "A" stays unticked. The names come in row order, although
  // "B" was ticked first.
  EXPECT_EQ(items.last().at(0).toStringList(), QStringList({"A", "B"}));
  EXPECT_EQ(w.text(), "A, B");
  w.list()->toggleItem(QModelIndex());
  // An invalid index, as from a click beside the rows, changes nothing and sends no signal.
  EXPECT_EQ(items.count(), 2);

  w.resize(25, 30);
  // At 25 pixels "A, B" may not fit; whether an ellipsis or nothing remains depends on the font,
  // so both are accepted.
  EXPECT_TRUE(w.text().endsWith(QChar(0x2026)) || w.text().isEmpty()) << w.text().toStdString();
  w.list()->toggleItem(w.list()->model->index(0, 0));
  w.list()->toggleItem(w.list()->model->index(1, 0));
  EXPECT_EQ(w.text(), "");
}

// The debug and information lines of Qt's log.
QStringList g_logged;
// Qt takes a plain function pointer as its message handler, so the lines go to a global instead of
// a captured local.
void CollectLog(QtMsgType type, const QMessageLogContext&, const QString& text)
{
  if (type == QtDebugMsg || type == QtInfoMsg)
    g_logged.append(text);
}

TEST(ChannelSelectWidget, ThePopUpOpensHalfASecondAfterItClosed)
{
  using namespace std::chrono;
  steady_clock::time_point now = steady_clock::time_point() + hours(1);
  ChannelSelectWidget w;
  // The widget reads the time from `now`, which the test moves by hand, so both sides of the limit
  // are checked to the millisecond without waiting.
  w.SetClock([&] { return now; });
  w.Init({"A"});
  w.resize(120, 24);
  w.show();
  // Opening the list logs nothing and prints nothing (the offscreen platform's own warnings
  // about raising and grabbing pass by).
  testing::internal::CaptureStdout();
  g_logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CollectLog);

  now += milliseconds(499);
  w.showList();  // within half a second of construction
  EXPECT_FALSE(w.list()->isVisible());

  // 499 + 1 = 500 ms: the limit itself already counts as long enough.
  now += milliseconds(1);
  w.showList();
  ASSERT_TRUE(w.list()->isVisible());
  EXPECT_EQ(w.list()->width(), 120);
  // Under the button (the platform may add a frame of a few pixels).
  const QPoint corner = w.mapToGlobal(QPoint(0, 24));
  EXPECT_LE((w.list()->pos() - corner).manhattanLength(), 8);
  // geometry() leaves out the window frame, so the list itself must start at or below the button's
  // lower edge.
  EXPECT_GE(w.list()->geometry().top(), corner.y());

  w.list()->hide();  // a click outside closes it
  now += milliseconds(499);
  // A click on the button while the list is open first closes it and then asks to show it; without
  // the pause the list would reopen at once and could not be closed from the button.
  w.showList();  // the click on the button that closed it
  EXPECT_FALSE(w.list()->isVisible());
  now += milliseconds(1);
  w.showList();
  EXPECT_TRUE(w.list()->isVisible());
  w.list()->hide();
  // The handler is global to the process; left in place, it would go on collecting messages from
  // later tests.
  qInstallMessageHandler(previous);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_logged, QStringList());
  EXPECT_EQ(out, "");
}

}  // namespace
