#pragma once

#include <string>
#include <vector>

#include <QComboBox>

#include "notebook/notebook_parameters.h"

namespace notebook {

// An editable combo of defect-code descriptions, each item carrying its code (Qt::UserRole).
// Typed text is completed against any part of the descriptions, ignoring case. Get gives the code
// of the description shown, or the text itself when it is no description, so a code the table
// does not know is kept as typed. Enter never adds an item. GUI thread only.
class DefectCodeCombo : public QComboBox
{
  Q_OBJECT

public:
  explicit DefectCodeCombo(QWidget* parent = nullptr);

  // Appends one item per code (signals blocked) and installs the completer. The combo is made
  // editable here when it is not yet.
  void Init(const std::vector<Parameters::DefectCode>& codes);
  // Selects the first item of that code (cursor at the start), or shows the code as typed text.
  void Set(const std::string& code);
  // The code of the item whose text equals the current text ignoring case; otherwise the text.
  std::string Get() const;
  void SetWidth(int width);

public slots:
  void onCurrentIndexChanged(int);
};

}  // namespace notebook
