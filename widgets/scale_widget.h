#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "utils/dialogs.h"
#include "settings/scale_preset.h"

class QLabel;

namespace settings {
class SettingsState;
}

// What the scale readout takes from its surroundings; `ScaleWidgetEnv{}` works on its own.
struct ScaleWidgetEnv
{
  // Runs the scale list editor.
  utils::Dialogs dialogs;
  // The state store that keeps the editor's geometry ("scale_dlg_geometry"); not owned, may be
  // null (the geometry is then neither restored nor kept). It must outlive the widget.
  settings::SettingsState* state = nullptr;
};

// Scale readout of the main tool bar: "Scale: " and the main view's scale in readable units,
// with a tune button. A click anywhere on it pops up the preset scales; every preset is also an
// action of this widget with its shortcut, so the shortcuts work while its window is active.
// The presets come from settings::ScalesStorage (the built-in list when it is empty) and are
// edited with ScaleTuneDialog. A scale is millimetres of recording across the primary screen.
// GUI thread only.
class ScaleWidget : public QWidget
{
  Q_OBJECT

public:
  using Scale = settings::ScalePreset;

  explicit ScaleWidget(QWidget* parent = nullptr, ScaleWidgetEnv env = {});

  const std::vector<Scale>& scales() const { return m_scales; }

  // The presets used when the store holds none: 1, 5, 10, 15, 30, 50, 100, 200, 300, 500 m.
  static std::vector<Scale> builtin_scales();
  // Text of a length in mm, m or km ("1.5 m", "15 m", "999 mm"); "-----" from 1000 km on.
  static QString format_value(int mm);

public slots:
  // Shows the scale (below 1 shown as 1); emits nothing.
  void SetScale(int scale);
  // Runs the scale list editor; on OK stores the new list and rebuilds the actions.
  void showSettings();

signals:
  // A preset was chosen from the menu or by its shortcut; its value in mm.
  void ScaleChanged(int scale);

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  void prepareActions();

  QLabel* m_value;
  std::vector<Scale> m_scales;
  ScaleWidgetEnv m_env;
};
