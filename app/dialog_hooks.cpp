/*
 * Sends each dialog request to a replaceable function if one is set, and otherwise on towards Qt.
 * The functions live in static variables that the Set methods overwrite and the openers read on
 * each call, so a change applies from the next dialog. Message boxes can be answered at two
 * levels, by their own hook or by the Exec hook. File and colour dialogs have one level: without
 * their own hook they call Qt's static functions, which the Exec hook does not see.
 */
#include "app/dialog_hooks.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// The static is built on first use, so setting a hook works even during another file's static
// initialisation. It starts empty, which tests false, and is returned by reference so the setter
// can assign to it.
DialogHooks::WarningFn& warning_hook()
{
  static DialogHooks::WarningFn fn;
  return fn;
}

DialogHooks::OpenFileFn& open_file_hook()
{
  static DialogHooks::OpenFileFn fn;
  return fn;
}

// Shares the type of the warning hook but not its storage, so a warning hook does not answer
// information boxes.
DialogHooks::WarningFn& information_hook()
{
  static DialogHooks::WarningFn fn;
  return fn;
}

DialogHooks::QuestionFn& question_hook()
{
  static DialogHooks::QuestionFn fn;
  return fn;
}

DialogHooks::ExecFn& exec_hook()
{
  static DialogHooks::ExecFn fn;
  return fn;
}

DialogHooks::SaveFileFn& save_file_hook()
{
  static DialogHooks::SaveFileFn fn;
  return fn;
}

DialogHooks::ColorFn& color_hook()
{
  static DialogHooks::ColorFn fn;
  return fn;
}

DialogHooks::CriticalFn& critical_hook()
{
  static DialogHooks::CriticalFn fn;
  return fn;
}

}  // namespace

// The caller owns the box, yet a Qt parent also deletes its children, so the box has to be
// released before its parent goes.
std::unique_ptr<QMessageBox> DialogHooks::MakeBox(Box kind, QWidget* parent, const QString& title,
                                                  const QString& text)
{
  QMessageBox::Icon icon = QMessageBox::Warning;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (kind) {
  case Box::Warning:
    break;
  case Box::Critical:
    icon = QMessageBox::Critical;
    break;
  case Box::Information:
    icon = QMessageBox::Information;
    break;
  case Box::Question:
    icon = QMessageBox::Question;
    buttons = QMessageBox::Yes | QMessageBox::No;
    break;
  }
  // Built with an empty text so that the format is already plain when the real text arrives.
  auto box = std::make_unique<QMessageBox>(icon, title, QString(), buttons, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  if (kind == Box::Question)
    box->setDefaultButton(QMessageBox::No);
  return box;
}

// The temporary box lives until the end of the full expression, so it outlasts Exec and is deleted
// right after.
void DialogHooks::Warning(QWidget* parent, const QString& title, const QString& text)
{
  if (warning_hook())
    warning_hook()(parent, title, text);
  else
    Exec(MakeBox(Box::Warning, parent, title, text).get());
}

// Any result other than Yes counts as No, including closing the box. An Exec hook must return
// QMessageBox::Yes (16384); QDialog::Accepted (1) would read as No.
bool DialogHooks::Question(QWidget* parent, const QString& title, const QString& text)
{
  if (question_hook())
    return question_hook()(parent, title, text);
  return Exec(MakeBox(Box::Question, parent, title, text).get()) == QMessageBox::Yes;
}

void DialogHooks::Information(QWidget* parent, const QString& title, const QString& text)
{
  if (information_hook())
    information_hook()(parent, title, text);
  else
    Exec(MakeBox(Box::Information, parent, title, text).get());
}

int DialogHooks::Exec(QDialog* dialog)
{
  if (exec_hook())
    return exec_hook()(dialog);
  return dialog->exec();
}

QString DialogHooks::OpenFile(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter)
{
  if (open_file_hook())
    return open_file_hook()(parent, caption, start, filter);
  return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

// Assignment destroys the previous function, so a hook must not replace itself while it is
// running.
void DialogHooks::SetWarning(WarningFn fn)
{
  warning_hook() = std::move(fn);
}

void DialogHooks::SetOpenFile(OpenFileFn fn)
{
  open_file_hook() = std::move(fn);
}

void DialogHooks::SetQuestion(QuestionFn fn)
{
  question_hook() = std::move(fn);
}

void DialogHooks::SetExec(ExecFn fn)
{
  exec_hook() = std::move(fn);
}

void DialogHooks::SetInformation(WarningFn fn)
{
  information_hook() = std::move(fn);
}

QString DialogHooks::SaveFile(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter, QString* selected_filter)
{
  if (save_file_hook())
    return save_file_hook()(parent, caption, start, filter, selected_filter);
  // A non-null selected_filter is also input: Qt preselects the filter it names.
  return QFileDialog::getSaveFileName(parent, caption, start, filter, selected_filter);
}

QColor DialogHooks::Color(const QColor& initial, QWidget* parent, const QString& title)
{
  if (color_hook())
    return color_hook()(initial, parent, title);
  return QColorDialog::getColor(initial, parent, title);
}

void DialogHooks::Critical(QWidget* parent, const QString& title, const QString& text)
{
  if (critical_hook())
    critical_hook()(parent, title, text);
  else
    Exec(MakeBox(Box::Critical, parent, title, text).get());
}

void DialogHooks::SetSaveFile(SaveFileFn fn)
{
  save_file_hook() = std::move(fn);
}

void DialogHooks::SetColor(ColorFn fn)
{
  color_hook() = std::move(fn);
}

// After an empty function is set, a critical box can still be answered by the Exec hook before Qt
// shows it.
void DialogHooks::SetCritical(CriticalFn fn)
{
  critical_hook() = std::move(fn);
}
