#pragma once

#include <QWidget>

#include <memory>

#include "settings/general_properties.h"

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

  Ui::SettingsGeneralWidget& form() { return *m_ui; }

private:
  std::unique_ptr<Ui::SettingsGeneralWidget> m_ui;
};
