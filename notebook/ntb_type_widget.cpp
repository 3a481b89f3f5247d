/*
 * Offers the record types as a row of radio buttons and carries the choice between them and a
 * record. Init comes first and builds a button per reference type; Set then checks the one that
 * fits a record, and Read writes the checked type back. The entries tie each button to its type,
 * and lookups take the first match in their order.
 */
#include "notebook/ntb_type_widget.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpacerItem>

#include "utils/text_conversion.h"

namespace notebook {

namespace {

QString display(QString text)
{
  // A single & would mark a shortcut letter: "A&B" becomes "A&&B" here and is shown as "A&B".
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void make_bold(QRadioButton* button)
{
  QFont font = button->font();
  font.setWeight(75);
  button->setFont(font);
}

}  // namespace

NtbTypeWidget::NtbTypeWidget(QWidget* parent) : QFrame(parent), layout(new QHBoxLayout(this))
{
  layout->setContentsMargins(0, 0, 0, 0);
}

void NtbTypeWidget::Init(const std::vector<Parameters::Type>& reference)
{
  const QSignalBlocker blocker(this);
  types = reference;
  for (const Parameters::Type& type : types) {
    QRadioButton* button = add_radiobtn(type.name, type.included);
    entries.push_back({button, type});
  }
  add_spacer();
}

QRadioButton* NtbTypeWidget::add_radiobtn(const QString& text, bool bold)
{
  auto* button = new QRadioButton(display(text), this);
  if (bold)
    make_bold(button);
  layout->addWidget(button);
  // `clicked` fires for the user's clicks but not for setChecked().
  connect(button, &QRadioButton::clicked, this, &NtbTypeWidget::OnChanged);
  return button;
}

void NtbTypeWidget::add_spacer()
{
  layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void NtbTypeWidget::Set(const quorvex_data_lib::NotebookRecord& record)
{
  const QSignalBlocker blocker(this);
  const QString name = utils::from_utf8(record.ntb_type.c_str());
  for (const Entry& entry : entries) {
    // Types with skip_name leave no name in the record, so an empty name is matched by the
    // included flag alone.
    const bool match =
        name.isEmpty() ? entry.type.included == record.included : entry.type.name == name;
    if (match) {
      entry.button->setChecked(true);
      if (record.included)
        make_bold(entry.button);
      return;
    }
  }
  // No entry fits: the record gets a button of its own, with skip_name off so that Read returns
  // the same name.
  unknown_type_included = record.included;
  QRadioButton* extra = add_radiobtn(name, record.included);
  entries.push_back({extra, Parameters::Type{name, unknown_type_included, false}});
  extra->setChecked(true);
}

void NtbTypeWidget::Read(quorvex_data_lib::NotebookRecord& record) const
{
  // These values stand when no button is checked.
  record.included = false;
  record.ntb_type.clear();
  for (const Entry& entry : entries) {
    if (entry.button->isChecked()) {
      record.included = entry.type.included;
      if (!entry.type.skip_name)
        record.ntb_type = utils::to_utf8(entry.type.name);
      return;
    }
  }
}

void NtbTypeWidget::SetReport(bool included)
{
  for (const Entry& entry : entries) {
    if (entry.type.included == included) {
      entry.button->setChecked(true);
      // Announced by hand because setChecked() does not emit `clicked`. Without a type of the
      // wanted kind, the choice stays and nothing is emitted.
      emit OnChanged();
      return;
    }
  }
}

}  // namespace notebook
