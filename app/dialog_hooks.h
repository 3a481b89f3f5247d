#pragma once

#include <functional>
#include <memory>

#include <QColor>
#include <QString>

class QDialog;
class QMessageBox;
class QWidget;

// The few modal windows the controller, start-up and the tool windows open (warning and error
// boxes, the open- and save-file dialogs, the colour dialog) go through these replaceable
// functions, so that tests can answer them without a modal loop. By default they run the
// ordinary Qt dialogs. Part of qv_app_core, so windows below the controller can use them.
// GUI thread only.
//
// Message boxes show their text as plain text: what they say often comes from the data server,
// a file or a script, and Qt would otherwise take a text that looks like HTML as HTML (and load
// the images it names). Without a hook of its own a box is built by MakeBox and run through
// Exec, so a test's Exec hook sees the box itself.
class DialogHooks
{
public:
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

  // (parent, title, text): a modal warning box with a single OK button.
  using WarningFn = std::function<void(QWidget*, const QString&, const QString&)>;
  // (parent, caption, start path, filter) -> the chosen existing file, empty when cancelled.
  using OpenFileFn =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

  // (parent, title, text) -> true for Yes: a modal question box offering Yes and No, No default.
  using QuestionFn = std::function<bool(QWidget*, const QString&, const QString&)>;
  // Runs a modal dialog the controller built; returns its result code.
  using ExecFn = std::function<int(QDialog*)>;
  // (parent, caption, start path, filter, selected filter out) -> the chosen file name, empty
  // when cancelled; the filter the user picked goes to the last argument when it is not null.
  using SaveFileFn =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&, QString*)>;
  // (initial colour, parent, title) -> the chosen colour, invalid when cancelled.
  using ColorFn = std::function<QColor(const QColor&, QWidget*, const QString&)>;
  // (parent, title, text): a modal critical-error box with a single OK button.
  using CriticalFn = WarningFn;

  static void Warning(QWidget* parent, const QString& title, const QString& text);
  static bool Question(QWidget* parent, const QString& title, const QString& text);
  // (parent, title, text): a modal information box with a single OK button.
  static void Information(QWidget* parent, const QString& title, const QString& text);
  static int Exec(QDialog* dialog);
  static QString OpenFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter);
  static QString SaveFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter, QString* selected_filter);
  static QColor Color(const QColor& initial, QWidget* parent, const QString& title);
  static void Critical(QWidget* parent, const QString& title, const QString& text);

  // Replace a hook; an empty function puts the Qt dialog back.
  static void SetWarning(WarningFn fn);
  static void SetOpenFile(OpenFileFn fn);
  static void SetQuestion(QuestionFn fn);
  static void SetInformation(WarningFn fn);
  static void SetExec(ExecFn fn);
  static void SetSaveFile(SaveFileFn fn);
  static void SetColor(ColorFn fn);
  static void SetCritical(CriticalFn fn);
};
