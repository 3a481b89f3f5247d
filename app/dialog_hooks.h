#pragma once

#include <functional>

#include <QString>

class QDialog;
class QWidget;

// The few modal windows the controller and start-up open (warning boxes, the open-file dialog)
// go through these replaceable functions, so that tests can answer them without a modal loop.
// By default they run the ordinary Qt dialogs. GUI thread only.
class DialogHooks
{
public:
  // (parent, title, text): a modal warning box with a single OK button.
  using WarningFn = std::function<void(QWidget*, const QString&, const QString&)>;
  // (parent, caption, start path, filter) -> the chosen existing file, empty when cancelled.
  using OpenFileFn =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

  // (parent, title, text) -> true for Yes: a modal question box offering Yes and No, No default.
  using QuestionFn = std::function<bool(QWidget*, const QString&, const QString&)>;
  // Runs a modal dialog the controller built; returns its result code.
  using ExecFn = std::function<int(QDialog*)>;

  static void Warning(QWidget* parent, const QString& title, const QString& text);
  static bool Question(QWidget* parent, const QString& title, const QString& text);
  // (parent, title, text): a modal information box with a single OK button.
  static void Information(QWidget* parent, const QString& title, const QString& text);
  static int Exec(QDialog* dialog);
  static QString OpenFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter);

  // Replace a hook; an empty function puts the Qt dialog back.
  static void SetWarning(WarningFn fn);
  static void SetOpenFile(OpenFileFn fn);
  static void SetQuestion(QuestionFn fn);
  static void SetInformation(WarningFn fn);
  static void SetExec(ExecFn fn);
};
