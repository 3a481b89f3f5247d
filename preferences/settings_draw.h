#pragma once

#include <QWidget>

#include <memory>

#include "utils/dialogs.h"
#include "settings/draw_parameters.h"

namespace Ui {
class SettingsDrawWidget;
}

// The Drawing page of the Preferences dialog over DrawParameters. Every change of a bound control
// (a spin step, a colour chosen, a radio clicked, a box toggled, a spin-slider moved) re-emits as
// controlsChanged. Show emits for the colour buttons and spin-sliders, which report every value
// they are given, and for any other control whose value changes. GUI thread only.
class SettingsDrawWidget : public QWidget
{
  Q_OBJECT

public:
  explicit SettingsDrawWidget(QWidget* parent = nullptr);
  ~SettingsDrawWidget() override;

  // The colour buttons' dialogs; the page is built by its dialog's form, which hands them in
  // right after building it.
  void SetDialogs(const utils::Dialogs& dialogs);

  void Show(const DrawParameters& params);
  // Values outside a control's range come back clamped, doubles rounded to two decimals, and a
  // magnetic mode that matches no button as the button the page shows checked.
  void Read(DrawParameters& params) const;

  Ui::SettingsDrawWidget& form() { return *m_ui; }

signals:
  void controlsChanged();

private:
  std::unique_ptr<Ui::SettingsDrawWidget> m_ui;
};
