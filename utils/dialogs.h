#pragma once

#include <functional>
#include <memory>

#include <QColor>
#include <QString>

class QDialog;
class QMessageBox;
class QWidget;

namespace utils {

// The modal windows a window opens (message boxes, a dialog it built, the open- and save-file
// dialogs, the colour dialog), as one value: each member replaces one kind, and an empty member
// runs the ordinary Qt dialog, so `Dialogs{}` is the program's own behaviour. The controller
// owns one (handed to it at construction) and copies it into every window it builds; a window
// that opens further windows copies its own into them. Tests hand in their own to answer the
// dialogs without a modal loop; nothing is shared between two values. GUI thread only.
//
// Message boxes show their text as plain text: what they say often comes from the data server,
// a file or a script, and Qt would otherwise take a text that looks like HTML as HTML (and load
// the images it names). A box without a member of its own is built by MakeBox and run through
// Exec, so a replaced `exec` sees the box itself.
//
// Warning, Critical, Information and Exec wait for the user in a nested event loop, in which
// queued calls run (a late answer, an opening's end, a drop): only for a user's own action whose
// state nothing queued changes. A handler of a late answer or an opening's end tells its box
// with Tell instead, which shows it without waiting (QDialog::open through Open) and returns.
struct Dialogs
{
  enum class Box
  {
    Warning,
    Critical,
    Information,
    Question,  // Yes and No, No the default
  };
  // A modal message box of that kind with one OK button (Yes and No for a question), the text in
  // Qt::PlainText; not shown.
  static std::unique_ptr<QMessageBox> MakeBox(Box kind, QWidget* parent, const QString& title,
                                              const QString& text);

  // (parent, title, text): a modal box with a single OK button.
  using MessageFn = std::function<void(QWidget*, const QString&, const QString&)>;
  // (parent, title, text) -> true for Yes: a modal question box offering Yes and No, No default.
  using QuestionFn = std::function<bool(QWidget*, const QString&, const QString&)>;
  // Runs a modal dialog the caller built; returns its result code.
  using ExecFn = std::function<int(QDialog*)>;
  // Shows a dialog the caller built, modal to its window (QDialog::open), or to the whole
  // program when the caller set Qt::ApplicationModal, and returns at once; the caller hears its
  // end through its signals (finished).
  using OpenFn = std::function<void(QDialog*)>;
  // (kind, parent, title, text): a box told without waiting (Tell).
  using TellFn = std::function<void(Box, QWidget*, const QString&, const QString&)>;
  // (parent, caption, start path, filter) -> the chosen existing file, empty when cancelled.
  using OpenFileFn =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
  // (parent, caption, start path, filter, selected filter out) -> the chosen file name, empty
  // when cancelled; the filter the user picked goes to the last argument when it is not null.
  using SaveFileFn =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&, QString*)>;
  // (initial colour, parent, title) -> the chosen colour, invalid when cancelled.
  using ColorFn = std::function<QColor(const QColor&, QWidget*, const QString&)>;

  MessageFn warning;
  MessageFn critical;
  MessageFn information;
  QuestionFn question;
  ExecFn exec;
  OpenFn open;
  TellFn tell;
  OpenFileFn open_file;
  SaveFileFn save_file;
  ColorFn color;

  // What the windows call: the member when it is set, else the Qt dialog.
  void Warning(QWidget* parent, const QString& title, const QString& text) const;
  void Critical(QWidget* parent, const QString& title, const QString& text) const;
  void Information(QWidget* parent, const QString& title, const QString& text) const;
  bool Question(QWidget* parent, const QString& title, const QString& text) const;
  int Exec(QDialog* dialog) const;
  void Open(QDialog* dialog) const;
  // A box with one OK button (not a question) that nothing waits for: the `tell` member when it
  // is set, else the member of its kind, called at once; else a box made by MakeBox that deletes
  // itself when closed, shown
  // through Open once the boxes told before over the same parent have closed (so they come in
  // the order told), and this returns at once, without an event loop of its own.
  void Tell(Box kind, QWidget* parent, const QString& title, const QString& text) const;
  QString OpenFile(QWidget* parent, const QString& caption, const QString& start,
                   const QString& filter) const;
  QString SaveFile(QWidget* parent, const QString& caption, const QString& start,
                   const QString& filter, QString* selected_filter) const;
  QColor Color(const QColor& initial, QWidget* parent, const QString& title) const;

private:
  const MessageFn& member(Box kind) const;
  void show_box(const MessageFn& own, Box kind, QWidget* parent, const QString& title,
                const QString& text) const;
};

}  // namespace utils
