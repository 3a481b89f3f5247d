#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

#include "settings/general_properties.h"

class QLabel;

namespace Ui {
class SettingsGeneralWidget;
}

// The General page of the Preferences dialog over GeneralProperties: data-server host and port,
// the scale on opening and the three mouse gestures. Its controls report no change: a General
// edit takes effect only when the dialog stores the page. GUI thread only.
class SettingsGeneralWidget : public QWidget
{
  Q_OBJECT

public:
  explicit SettingsGeneralWidget(QWidget* parent = nullptr);
  ~SettingsGeneralWidget() override;

  // Every bound field into its control.
  void Show(const GeneralProperties& props);
  // Every bound control into its field; other fields keep their values. A port the validator
  // does not accept (an emptied or partial field) leaves the stored port.
  void Read(GeneralProperties& props) const;
  // Whether every control holds a value its field can take. The port must be a whole number from
  // 1 to 65535; an emptied field, 0 or 99999 is marked (a red field, kInvalidBase, with a tool tip
  // and a line at the foot of the page, port_status(), naming the range) and takes the focus. The
  // mark goes as soon as the text is a port again.
  bool CheckInput();

  static constexpr QColor kInvalidBase{255, 200, 200};

  Ui::SettingsGeneralWidget& form() { return *m_ui; }
  // The line that says why the port is refused; hidden while it is not.
  QLabel* port_status() const { return m_port_status; }

private:
  void mark_port(bool invalid);

  std::unique_ptr<Ui::SettingsGeneralWidget> m_ui;
  QLabel* m_port_status = nullptr;
};
