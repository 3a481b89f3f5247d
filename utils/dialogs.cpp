/*
 * Routes each dialog request to a replacement function held in the struct or, without one, to the
 * ordinary Qt dialog. Blocking boxes try their own member first, then run a box from MakeBox
 * through Exec, which may itself be replaced. Tell takes the path that does not block: it chains
 * boxes over one parent by their finished signals and shows them through Open. No queue is kept in
 * the struct; the boxes themselves carry the waiting mark.
 */
#include "utils/dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QVariant>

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
  // Built with an empty text so that the plain format is already set when the real text arrives.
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

const Dialogs::MessageFn& Dialogs::member(Box kind) const
{
  switch (kind) {
  case Box::Critical:
    return critical;
  case Box::Information:
    return information;
  default:
    return warning;
  }
}

void Dialogs::Tell(Box kind, QWidget* parent, const QString& title, const QString& text) const
{
  // A box told waits, on its parent, for those told before it; this property marks them until
  // they close.
  static const char* const kWaiting = "utils_dialogs_told";
  if (tell) {
    tell(kind, parent, title, text);
    return;
  }
  if (const MessageFn& own = member(kind == Box::Question ? Box::Warning : kind)) {
    own(parent, title, text);
    return;
  }
  // The loop runs on to the last match, the box told most recently: with A open and B waiting, C
  // waits on B, so B and C don't open together when A closes.
  QMessageBox* before = nullptr;
  if (parent)
    for (QMessageBox* told :
         parent->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
      if (told->property(kWaiting).toBool())
        before = told;
  QMessageBox* box =
      MakeBox(kind == Box::Question ? Box::Warning : kind, parent, title, text).release();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setProperty(kWaiting, true);
  // A closed box is deleted later, not at once, and can still be found among the parent's
  // children; without clearing the mark, a new box could wait on a finished signal that has
  // already been sent.
  QObject::connect(box, &QDialog::finished, box, [box] { box->setProperty(kWaiting, false); });
  if (!before) {
    Open(box);
    return;
  }
  // Captures a copy of the struct, since this one may be gone when the earlier box closes; box as
  // context drops the connection if it is destroyed first.
  QObject::connect(before, &QDialog::finished, box, [dialogs = *this, box] { dialogs.Open(box); });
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
  // The temporary box lives until the comparison is done; any result other than Yes, Escape
  // included, counts as No.
  return Exec(MakeBox(Box::Question, parent, title, text).get()) == QMessageBox::Yes;
}

int Dialogs::Exec(QDialog* dialog) const
{
  return exec ? exec(dialog) : dialog->exec();
}

void Dialogs::Open(QDialog* dialog) const
{
  if (open) {
    open(dialog);
    return;
  }
  // QDialog::open makes a dialog modal to its window; one its caller made modal to the whole
  // program stays so.
  if (dialog->windowModality() != Qt::ApplicationModal) {
    dialog->open();
    return;
  }
  // Clears the result of an earlier showing, as QDialog::open does itself.
  dialog->setResult(0);
  dialog->show();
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
