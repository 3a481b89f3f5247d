#pragma once

#include <vector>

#include <QFrame>

#include "notebook/notebook_parameters.h"
#include "quorvex_data_lib/records.h"

class QHBoxLayout;
class QRadioButton;

namespace notebook {

// A row of radio buttons, one per record type, then a spacer, then at most one extra button for
// a record whose type is not in the table. Buttons are matched to types by position, never by
// their text ('&' in a name is doubled for display so that it is no mnemonic).
// OnChanged: a click on a button, or SetReport checking one. GUI thread only.
class NtbTypeWidget : public QFrame
{
  Q_OBJECT

public:
  explicit NtbTypeWidget(QWidget* parent = nullptr);

  // Copies the types and adds their buttons and the spacer (signals blocked).
  void Init(const std::vector<Parameters::Type>& types);
  // Checks the first button matching the record: by name when its type text is not empty, by
  // included flag when it is; adds and checks an extra button when none matches.
  void Set(const quorvex_data_lib::NotebookRecord& record);
  // The checked button's included flag and (unless it skips its name) type text; false and empty
  // when none is checked.
  void Read(quorvex_data_lib::NotebookRecord& record) const;
  // Checks the first button whose type has that included flag and emits OnChanged; nothing when
  // none has it.
  void SetReport(bool included);

  QRadioButton* add_radiobtn(const QString& text, bool bold);
  void add_spacer();

signals:
  void OnChanged();

private:
  // The type a button stands for; the extra button's type is built from its record.
  struct Entry
  {
    QRadioButton* button = nullptr;
    Parameters::Type type;
  };

  QHBoxLayout* layout;
  std::vector<Parameters::Type> types;
  bool unknown_type_included = false;
  std::vector<Entry> entries;
};

}  // namespace notebook
