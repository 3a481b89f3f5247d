#include "utils/dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace utils {

std::unique_ptr<QMessageBox> Dialogs::MakeBox(Box kind, QWidget* parent, const QString& title,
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
  auto box = std::make_unique<QMessageBox>(icon, title, QString(), buttons, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  if (kind == Box::Question)
    box->setDefaultButton(QMessageBox::No);
  return box;
}

void Dialogs::show_box(const MessageFn& own, Box kind, QWidget* parent, const QString& title,
                       const QString& text) const
{
  if (own)
    own(parent, title, text);
  else
    Exec(MakeBox(kind, parent, title, text).get());
}

void Dialogs::Warning(QWidget* parent, const QString& title, const QString& text) const
{
  show_box(warning, Box::Warning, parent, title, text);
}

void Dialogs::Critical(QWidget* parent, const QString& title, const QString& text) const
{
  show_box(critical, Box::Critical, parent, title, text);
}

void Dialogs::Information(QWidget* parent, const QString& title, const QString& text) const
{
  show_box(information, Box::Information, parent, title, text);
}

bool Dialogs::Question(QWidget* parent, const QString& title, const QString& text) const
{
  if (question)
    return question(parent, title, text);
  return Exec(MakeBox(Box::Question, parent, title, text).get()) == QMessageBox::Yes;
}

int Dialogs::Exec(QDialog* dialog) const
{
  return exec ? exec(dialog) : dialog->exec();
}

QString Dialogs::OpenFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter) const
{
  if (open_file)
    return open_file(parent, caption, start, filter);
  return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString Dialogs::SaveFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter, QString* selected_filter) const
{
  if (save_file)
    return save_file(parent, caption, start, filter, selected_filter);
  return QFileDialog::getSaveFileName(parent, caption, start, filter, selected_filter);
}

QColor Dialogs::Color(const QColor& initial, QWidget* parent, const QString& title) const
{
  return color ? color(initial, parent, title) : QColorDialog::getColor(initial, parent, title);
}

}  // namespace utils
