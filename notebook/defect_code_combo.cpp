/*
 * Combo that shows descriptions and trades in codes. Init stores each code as its item's user
 * data, Set finds an item by code, and Get goes from the text shown back to a code. Set matches
 * the code exactly while Get matches the description ignoring case, so an unknown code that spells
 * a description comes back as that item's code.
 */
#include "notebook/defect_code_combo.h"

#include <QCompleter>
#include <QLineEdit>
#include <QSignalBlocker>

#include "utils/text_conversion.h"

namespace notebook {

DefectCodeCombo::DefectCodeCombo(QWidget* parent) : QComboBox(parent)
{
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DefectCodeCombo::onCurrentIndexChanged);
}

void DefectCodeCombo::Init(const std::vector<Parameters::DefectCode>& codes)
{
  const QSignalBlocker blocker(this);
  // setCompleter needs the line edit, which only an editable combo has.
  if (!isEditable())
    setEditable(true);
  // Enter would otherwise append the typed text as an item without a code.
  setInsertPolicy(QComboBox::NoInsert);
  QStringList names;
  for (const Parameters::DefectCode& code : codes) {
    addItem(code.name, code.cod);
    names.push_back(code.name);
  }
  auto* completer = new QCompleter(names, this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  setCompleter(completer);
}

void DefectCodeCombo::Set(const std::string& code)
{
  const QSignalBlocker blocker(this);
  const QString text = utils::from_utf8(code);
  const int index = findData(text, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) {
    setCurrentIndex(index);
    if (lineEdit())
      lineEdit()->setCursorPosition(0);
  } else {
    // Clearing the index empties the edit text, so the text is set afterwards.
    setCurrentIndex(-1);
    setEditText(text);
  }
}

std::string DefectCodeCombo::Get() const
{
  const QString text = currentText();
  // With an item "Crack" of code "21", "crack" gives "21", while an unknown "99" gives "99".
  const int index = findData(text, Qt::DisplayRole, Qt::MatchFixedString);
  if (index >= 0) {
    const QVariant code = itemData(index, Qt::UserRole);
    // An item without a code stands for its text.
    if (code.isValid())
      return utils::to_utf8(code.toString());
  }
  return utils::to_utf8(text);
}

void DefectCodeCombo::SetWidth(int width)
{
  setMaximumWidth(width);
  // An explicit minimum lets a layout shrink the combo below its size hint.
  setMinimumWidth(10);
}

void DefectCodeCombo::onCurrentIndexChanged(int)
{
  if (lineEdit())
    lineEdit()->setCursorPosition(0);
}

}  // namespace notebook
