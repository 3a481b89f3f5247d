/*
 * Builds the shortcut form from the hot-key table and keeps OK enabled only while no two rows
 * share a sequence. Each editor change runs checkDuplicates, which reads all listed editors, gets
 * each row's partner from conflicts and repaints the labels. Editors and labels are parallel lists
 * indexed by table row. The dialog itself applies nothing: the caller reads the result through
 * shortcuts().
 */
#include "settings/hotkey_tune_dlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "utils/safe_restore_geometry.h"
#include "settings/clearable_key_sequence_edit.h"
#include "settings/settings.h"
#include "settings/settings_hotkeys.h"

namespace settings {

HotKeyTuneDlg::HotKeyTuneDlg(QWidget* parent, SettingsState& state,
                             const std::vector<QKeySequence>& shortcuts)
    : QDialog(parent), m_state(state)
{
  setWindowTitle(QCoreApplication::translate("HotKeyTuneDlg", "Shortcuts"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* content = new QWidget;
  m_form = new QFormLayout(content);
  m_form->setSpacing(m_form->spacing() / 2);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll);
  // Created before the rows, because filling an editor can already run checkDuplicates, which uses
  // the OK button.
  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(m_buttons);

  utils::safe_restore_geometry(this, m_state.hotkeys_geometry);

  const auto items = SettingsHotkeys::actionItems();
  for (size_t i = 0; i < items.size(); ++i) {
    auto* label = new QLabel(QCoreApplication::translate("HotKeyTuneDlg", items[i].title), this);
    auto* edit = new ClearableKeySequenceEdit(this);
    m_form->addRow(label, edit);
    // The label is listed before its editor, so m_labels is never shorter than m_editors and
    // checkDuplicates can index it by any editor's row.
    m_labels.push_back(label);
    connect(edit->editor(), &QKeySequenceEdit::keySequenceChanged, this,
            &HotKeyTuneDlg::checkDuplicates);
    // The editor joins the checked list only after its own sequence is in, so a check run while
    // filling covers the rows above it.
    edit->editor()->setKeySequence(i < shortcuts.size() ? shortcuts[i] : QKeySequence());
    m_editors.push_back(edit->editor());
  }
  // No check so far has seen the last row in the list, and rows left empty send no signal, so the
  // complete list is checked once here.
  checkDuplicates();
}

HotKeyTuneDlg::~HotKeyTuneDlg()
{
  // Runs after Cancel as well as OK; it only updates the state object in memory and does not save
  // it.
  m_state.hotkeys_geometry = saveGeometry();
}

std::vector<QKeySequence> HotKeyTuneDlg::shortcuts() const
{
  std::vector<QKeySequence> result;
  for (const QKeySequenceEdit* edit : m_editors)
    result.push_back(edit->keySequence());
  return result;
}

std::vector<int> HotKeyTuneDlg::conflicts(const std::vector<QKeySequence>& sequences)
{
  // Later pairs overwrite earlier ones: three equal sequences give {1, 0, -1} after pair (0,1),
  // {2, 0, 0} after (0,2) and {2, 2, 1} after (1,2). Every row in a clash therefore ends up with
  // some partner.
  std::vector<int> result(sequences.size(), -1);
  for (size_t i = 0; i < sequences.size(); ++i)
    for (size_t j = i + 1; j < sequences.size(); ++j)
      if (!sequences[i].isEmpty() && sequences[i] == sequences[j]) {
        result[i] = int(j);
        result[j] = int(i);
      }
  return result;
}

void HotKeyTuneDlg::checkDuplicates()
{
  const std::vector<int> partner = conflicts(shortcuts());
  bool ok = true;
  for (size_t i = 0; i < partner.size(); ++i) {
    QLabel* label = m_labels[i];
    // Rows without a partner are reset too, since they may still be red from an earlier check.
    if (partner[i] < 0) {
      label->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
      label->setToolTip(QString());
      continue;
    }
    ok = false;
    label->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    label->setToolTip(QCoreApplication::translate("HotKeyTuneDlg", "Conflict with:") +
                      QLatin1Char(' ') + m_labels[size_t(partner[i])]->text());
  }
  m_buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

}  // namespace settings
