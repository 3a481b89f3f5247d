#include "app/dialog_hooks.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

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

}  // namespace

void DialogHooks::Warning(QWidget* parent, const QString& title, const QString& text)
{
  if (warning_hook())
    warning_hook()(parent, title, text);
  else
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

QString DialogHooks::OpenFile(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter)
{
  if (open_file_hook())
    return open_file_hook()(parent, caption, start, filter);
  return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

void DialogHooks::SetWarning(WarningFn fn)
{
  warning_hook() = std::move(fn);
}

void DialogHooks::SetOpenFile(OpenFileFn fn)
{
  open_file_hook() = std::move(fn);
}
