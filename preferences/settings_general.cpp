/*
 * Connects the form's controls with GeneralProperties through one table and adds a check of the
 * port field. Read does not report a bad port, so a caller that stores the page runs CheckInput
 * first, as SettingsDialog::saveSettings does. CheckInput sets the mark on a refused port and the
 * textChanged handler removes it, both through mark_port, which keeps colour, tool tip and message
 * line in step.
 */
#include "preferences/settings_general.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "settings/control_loader.h"
#include "ui_settings_general.h"

namespace {

using Loader = ControlLoader<Ui_SettingsGeneralWidget, GeneralProperties>;

// Holds member pointers rather than widgets, so one const table can serve each instance of the
// page.
const Loader controls = [] {
  using F = Ui_SettingsGeneralWidget;
  using P = GeneralProperties;
  Loader table;
  Loader::Builder(table)
      .add(&F::le_proxy_addr, &P::proxyHost)
      .add(&F::le_proxy_port, &P::proxyPort)
      .add(&F::sb_init_scale, &P::initial_scale)
      .add_gesture(&F::w_drag_modifiers, &P::drag_modifiers)
      .add_gesture(&F::w_select_modifiers, &P::select_modifiers)
      .add_gesture(&F::w_scale_modifiers, &P::scale_modifiers);
  return table;
}();

}  // namespace

SettingsGeneralWidget::SettingsGeneralWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SettingsGeneralWidget>())
{
  m_ui->setupUi(this);
  // The validator still lets an empty field or a 0 stand while typing, as intermediate input;
  // hasAcceptableInput is what tells them from a port.
  m_ui->le_proxy_port->setValidator(new QIntValidator(1, 65535, this));
  // A tool tip shows only under the pointer: the page says it in a line of its own as well.
  m_port_status = new QLabel(this);
  m_port_status->setTextFormat(Qt::PlainText);
  m_port_status->setWordWrap(true);
  m_port_status->setStyleSheet(QStringLiteral("color: #c00000"));
  m_port_status->hide();
  m_ui->formLayout->addRow(m_port_status);
  connect(m_ui->le_proxy_port, &QLineEdit::textChanged, this, [this] {
    // This only ever removes the mark: half-typed input is not flagged until CheckInput runs.
    if (m_ui->le_proxy_port->hasAcceptableInput())
      mark_port(false);
  });
}

SettingsGeneralWidget::~SettingsGeneralWidget() = default;

void SettingsGeneralWidget::Show(const GeneralProperties& props)
{
  controls.show(props, *m_ui);
}

void SettingsGeneralWidget::Read(GeneralProperties& props) const
{
  controls.save(*m_ui, props);
}

bool SettingsGeneralWidget::CheckInput()
{
  QLineEdit* port = m_ui->le_proxy_port;
  if (port->hasAcceptableInput())
    return true;
  mark_port(true);
  // Focus and selection let the next keystroke replace the refused text.
  port->setFocus();
  port->selectAll();
  return false;
}

void SettingsGeneralWidget::mark_port(bool invalid)
{
  QLineEdit* port = m_ui->le_proxy_port;
  // A tinted field rather than a frame of a style sheet, which would resize it and move the page.
  QPalette palette = port->palette();
  // The normal colour comes from the page's palette, since the field's own may still hold the
  // tint.
  palette.setColor(QPalette::Base,
                   invalid ? kInvalidBase : QWidget::palette().color(QPalette::Base));
  port->setPalette(palette);
  // The empty string clears both the tool tip and the line when the mark goes.
  const QString why = invalid ? tr("The port is a whole number from 1 to 65535.") : QString();
  port->setToolTip(why);
  m_port_status->setText(why);
  m_port_status->setVisible(invalid);
}
