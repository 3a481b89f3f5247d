#pragma once

#include <QDialog>

#include <memory>

#include "utils/dialogs.h"
#include "settings/draw_parameters.h"

class QAbstractButton;

namespace Ui {
class SettingsDialog;
}

namespace settings {

class SettingsState;
class SettingsUser;

// The Preferences dialog: the General and Drawing pages over the user settings. Drawing changes
// are previewed at once through onChangedDrawParameters; OK and Apply store both pages and
// rewrite the user settings file (a file that cannot be written is reported in one "Error" box;
// a port that is no port is marked on the General page, which is shown, and nothing is stored;
// either way the dialog stays open);
// every rejection (Cancel, Escape, the window's close button) hands the stored drawing
// parameters back once, so the views return to what is stored. The tab and geometry are kept in
// the state store. Its boxes and the colour dialogs of the Drawing page go through `dialogs`.
// Modal, built for one exec; GUI thread only.
class SettingsDialog : public QDialog
{
  Q_OBJECT

public:
  SettingsDialog(SettingsUser& user, SettingsState& state, QWidget* parent, utils::Dialogs dialogs);
  ~SettingsDialog() override;

  // Stores both pages and writes the user settings file (OK and Apply); false when a page holds a
  // value it cannot store (nothing is stored then) or the file could not be written.
  bool saveSettings();

  Ui::SettingsDialog& form() { return *m_ui; }

signals:
  void onChangedDrawParameters(const DrawParameters& params);

public slots:
  // Preview: reads the Drawing page and hands the whole record over.
  void drawParametersUpdated();

private:
  void onClicked(QAbstractButton* button);

  SettingsUser& m_user;
  SettingsState& m_state;
  utils::Dialogs m_dialogs;
  std::unique_ptr<Ui::SettingsDialog> m_ui;
  DrawParameters m_working;
};

}  // namespace settings
