#include "preferences/settings_dialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QSettings>

#include "settings/settings.h"
#include "utils/safe_restore_geometry.h"
#include "ui_settings_dialog.h"

namespace settings {

SettingsDialog::SettingsDialog(SettingsUser& user, SettingsState& state, QWidget* parent,
                               utils::Dialogs dialogs)
    : QDialog(parent), m_user(user), m_state(state), m_dialogs(std::move(dialogs)),
      m_ui(std::make_unique<Ui::SettingsDialog>()), m_working(user.drawParameters())
{
  m_ui->setupUi(this);
  m_ui->tab_draw->SetDialogs(m_dialogs);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, [this] {
    if (saveSettings())
      accept();
  });
  connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_ui->buttonBox, &QDialogButtonBox::clicked, this, &SettingsDialog::onClicked);
  // Cancel, Escape and the window's close button all end here: the views go back to what is
  // stored, whichever way the dialog was left.
  connect(this, &QDialog::rejected, this,
          [this] { emit onChangedDrawParameters(m_user.drawParameters()); });

  m_ui->tab_draw->Show(m_working);
  m_ui->tab_general->Show(m_user.generalProperties());

  const int tab = m_state.active_settings_tab;
  m_ui->tabWidget->setCurrentIndex(tab >= 0 && tab < m_ui->tabWidget->count() ? tab : 0);
  utils::safe_restore_geometry(this, m_state.settings_geometry);

  // After the pages were shown: showing previews nothing.
  connect(m_ui->tab_draw, &SettingsDrawWidget::controlsChanged, this,
          &SettingsDialog::drawParametersUpdated);
}

SettingsDialog::~SettingsDialog()
{
  m_state.active_settings_tab = m_ui->tabWidget->currentIndex();
  m_state.settings_geometry = saveGeometry();
}

void SettingsDialog::drawParametersUpdated()
{
  m_ui->tab_draw->Read(m_working);
  emit onChangedDrawParameters(m_working);
}

bool SettingsDialog::saveSettings()
{
  // A value a field cannot take stores nothing and keeps the dialog open, marked, so that the
  // user corrects it rather than losing it.
  if (!m_ui->tab_general->CheckInput()) {
    m_ui->tabWidget->setCurrentWidget(m_ui->tab_general);
    return false;
  }
  m_ui->tab_draw->Read(m_working);
  m_ui->tab_draw->Read(m_user.drawParameters());
  m_ui->tab_general->Read(m_user.generalProperties());
  if (m_user.save())
    return true;
  m_dialogs.Warning(
      this, QStringLiteral("Error"),
      QCoreApplication::translate("SettingsDialog", "Can not write the settings file: %1")
          .arg(m_user.get_saver()->fileName()));
  return false;
}

void SettingsDialog::onClicked(QAbstractButton* button)
{
  if (m_ui->buttonBox->standardButton(button) == QDialogButtonBox::Apply)
    saveSettings();
}

}  // namespace settings
