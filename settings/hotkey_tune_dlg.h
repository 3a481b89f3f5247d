#pragma once

#include <QDialog>
#include <QKeySequence>
#include <vector>

class QDialogButtonBox;
class QFormLayout;
class QKeySequenceEdit;
class QLabel;

namespace settings {

class SettingsState;

// The modal "Shortcuts" dialog: one row per hot-key table row (label, key-sequence editor with a
// clear button) in a scroll area, OK and Cancel. Equal non-empty sequences mark both rows red with
// a "Conflict with:" tool tip and disable OK. Its geometry is restored from
// `state.hotkeys_geometry` at construction and stored back there when it is destroyed.
// GUI thread only.
class HotKeyTuneDlg : public QDialog
{
  Q_OBJECT

public:
  // `shortcuts`: the current shortcut of every table row, in table order. `state` must outlive
  // the dialog.
  HotKeyTuneDlg(QWidget* parent, SettingsState& state, const std::vector<QKeySequence>& shortcuts);
  ~HotKeyTuneDlg() override;

  // The sequences of the editors, in table order.
  std::vector<QKeySequence> shortcuts() const;

  // For every row, the row it conflicts with (the other row of the last equal pair, pairs taken
  // in order i < j), or -1. Empty sequences never conflict.
  static std::vector<int> conflicts(const std::vector<QKeySequence>& sequences);

  void checkDuplicates();

  const std::vector<QKeySequenceEdit*>& editors() const { return m_editors; }
  QLabel* label(size_t row) const { return m_labels.at(row); }
  QDialogButtonBox* buttons() const { return m_buttons; }

private:
  SettingsState& m_state;
  std::vector<QKeySequenceEdit*> m_editors;
  std::vector<QLabel*> m_labels;
  QFormLayout* m_form;
  QDialogButtonBox* m_buttons;
};

}  // namespace settings
