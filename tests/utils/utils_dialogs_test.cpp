// The message boxes every window shows through utils::Dialogs: their texts often come from the data
// server, a file or a script, and are shown as written, never as HTML (where an <img> would be
// loaded: "/dev/zero" froze the program and took gigabytes).
#include <functional>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

#include "utils/dialogs.h"

namespace {

const QString kHostile =
    QStringLiteral("<img src=\"/nonexistent/x.png\"><b>Failed</b> &amp; <a href=\"x\">more</a>");

// The label of a box that shows its main text.
QLabel* text_label(QMessageBox& box)
{
  for (QLabel* label : box.findChildren<QLabel*>())
    if (label->text() == box.text())
      return label;
  return nullptr;
}

TEST(Dialogs, EveryKindOfBoxHoldsItsTextPlain)
{
  struct Case
  {
    utils::Dialogs::Box kind;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button;
  };
  const Case cases[] = {
      {utils::Dialogs::Box::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::NoButton},
      {utils::Dialogs::Box::Critical, QMessageBox::Critical, QMessageBox::Ok,
       QMessageBox::NoButton},
      {utils::Dialogs::Box::Information, QMessageBox::Information, QMessageBox::Ok,
       QMessageBox::NoButton},
      {utils::Dialogs::Box::Question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No},
  };
  QWidget parent;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.icon));
    const auto box = utils::Dialogs::MakeBox(c.kind, &parent, QStringLiteral("Error"), kHostile);
    EXPECT_EQ(box->parentWidget(), &parent);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    if (c.default_button != QMessageBox::NoButton) {
      EXPECT_EQ(box->defaultButton(), qobject_cast<QPushButton*>(box->button(c.default_button)));
    }
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), kHostile);
    QLabel* label = text_label(*box);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
}

// Without a member of its own each box is built plain and run through Exec, where a test sees it.
TEST(Dialogs, BoxesWithoutTheirOwnMemberRunThroughExec)
{
  struct Seen
  {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
  };
  std::vector<Seen> seen;
  int answer = QMessageBox::Ok;
  utils::Dialogs dialogs;
  dialogs.exec = [&](QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    EXPECT_NE(box, nullptr);
    if (box)
      seen.push_back({box->windowTitle(), box->text(), box->textFormat(), box->icon()});
    return answer;
  };
  dialogs.Warning(nullptr, QStringLiteral("Error"), kHostile);
  dialogs.Critical(nullptr, QStringLiteral("Save error"), kHostile);
  dialogs.Information(nullptr, QStringLiteral("Notebook"), kHostile);
  answer = QMessageBox::Yes;
  EXPECT_TRUE(dialogs.Question(nullptr, QStringLiteral("Ask"), kHostile));
  answer = QMessageBox::No;
  EXPECT_FALSE(dialogs.Question(nullptr, QStringLiteral("Ask"), kHostile));

  ASSERT_EQ(seen.size(), 5u);
  const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                     QMessageBox::Information, QMessageBox::Question,
                                     QMessageBox::Question};
  const char* titles[] = {"Error", "Save error", "Notebook", "Ask", "Ask"};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].title, QString::fromLatin1(titles[i])) << i;
    EXPECT_EQ(seen[i].text, kHostile) << i;
    EXPECT_EQ(seen[i].format, Qt::PlainText) << i;
    EXPECT_EQ(seen[i].icon, icons[i]) << i;
  }
}

// A member of its own answers its kind alone; the others still go through Exec.
TEST(Dialogs, AMemberOfItsOwnTakesOnlyItsKind)
{
  QStringList calls;
  utils::Dialogs dialogs;
  dialogs.exec = [&](QDialog* dialog) {
    calls << QStringLiteral("exec ") + dialog->windowTitle();
    return int(QMessageBox::Yes);
  };
  dialogs.warning = [&](QWidget*, const QString& title, const QString&) {
    calls << QStringLiteral("warning ") + title;
  };
  dialogs.question = [&](QWidget*, const QString& title, const QString&) {
    calls << QStringLiteral("question ") + title;
    return false;
  };
  dialogs.Warning(nullptr, QStringLiteral("W"), kHostile);
  dialogs.Critical(nullptr, QStringLiteral("C"), kHostile);
  EXPECT_FALSE(dialogs.Question(nullptr, QStringLiteral("Q"), kHostile));
  dialogs.Information(nullptr, QStringLiteral("I"), kHostile);
  EXPECT_EQ(calls, QStringList({"warning W", "exec C", "question Q", "exec I"}));
}

// A box told (the handler of a late answer's) runs no event loop: without a member of its kind it
// goes to Open, never to Exec, and Tell returns at once; boxes told over one parent come one after
// the other, each once the one before has closed, and each deletes itself when closed. A member
// of its kind is called instead, at once.
TEST(Dialogs, ToldBoxesOpenWithoutWaitingOneAfterTheOther)
{
  utils::Dialogs dialogs;
  int execs = 0;
  dialogs.exec = [&](QDialog*) {
    ++execs;
    return int(QMessageBox::Ok);
  };
  std::vector<QPointer<QMessageBox>> opened;
  dialogs.open = [&](QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
    opened.push_back(box);
    box->open();
  };
  QWidget parent;
  dialogs.Tell(utils::Dialogs::Box::Warning, &parent, QStringLiteral("Description"), kHostile);
  dialogs.Tell(utils::Dialogs::Box::Critical, &parent, QStringLiteral("Notebook"), kHostile);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->windowTitle(), QStringLiteral("Description"));
  EXPECT_EQ(opened[0]->icon(), QMessageBox::Warning);
  EXPECT_EQ(opened[0]->parentWidget(), &parent);
  EXPECT_TRUE(opened[0]->isVisible());
  opened[0]->close();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1]->windowTitle(), QStringLiteral("Notebook"));
  EXPECT_EQ(opened[1]->icon(), QMessageBox::Critical);
  opened[1]->close();
  // Over no parent, none waits for another.
  dialogs.Tell(utils::Dialogs::Box::Information, nullptr, QStringLiteral("A"), kHostile);
  dialogs.Tell(utils::Dialogs::Box::Information, nullptr, QStringLiteral("B"), kHostile);
  ASSERT_EQ(opened.size(), 4u);
  opened[2]->close();
  opened[3]->close();
  EXPECT_EQ(execs, 0);
  // Closed, they go (deleted later).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const auto& box : opened)
    EXPECT_TRUE(box.isNull());

  QStringList calls;
  dialogs.warning = [&](QWidget*, const QString& title, const QString&) {
    calls << QStringLiteral("warning ") + title;
  };
  dialogs.Tell(utils::Dialogs::Box::Warning, &parent, QStringLiteral("W"), kHostile);
  EXPECT_EQ(calls, QStringList({"warning W"}));
  // The member for told boxes comes before the member of the kind.
  dialogs.tell = [&](utils::Dialogs::Box kind, QWidget*, const QString& title, const QString&) {
    calls << QStringLiteral("tell %1 ").arg(int(kind)) + title;
  };
  dialogs.Tell(utils::Dialogs::Box::Critical, &parent, QStringLiteral("T"), kHostile);
  EXPECT_EQ(calls, QStringList({"warning W", "tell 1 T"}));
  EXPECT_EQ(opened.size(), 4u);
  EXPECT_EQ(execs, 0);
}

// Open shows a dialog and returns at once, modal to its window (QDialog::open), or to the whole
// program when its caller set that before: an editor run so before keeps its modality.
TEST(Dialogs, OpenKeepsAModalityToTheWholeProgram)
{
  const utils::Dialogs dialogs;
  QWidget window;
  const struct
  {
    Qt::WindowModality set;
    Qt::WindowModality shown;
  } cases[] = {{Qt::NonModal, Qt::WindowModal}, {Qt::ApplicationModal, Qt::ApplicationModal}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.set));
    QDialog dialog(&window);
    dialog.setWindowModality(c.set);
    dialog.setResult(QDialog::Accepted);
    dialogs.Open(&dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), c.shown);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
  }
}

}  // namespace
