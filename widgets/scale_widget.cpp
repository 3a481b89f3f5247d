/*
 * Shows the current scale as text and offers the presets as actions, which serve both the popup
 * menu and the shortcuts. Choosing a preset only emits ScaleChanged; the text changes when
 * SetScale is called. The preset list is loaded at construction and replaced when the editor is
 * accepted, and prepareActions must run after either.
 */
#include "widgets/scale_widget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>
#include <fmt/format.h>

#include "settings/scales_storage.h"
#include "settings/settings.h"
#include "utils/safe_restore_geometry.h"
#include "utils/text_conversion.h"
#include "widgets/scale_tune_dlg.h"

ScaleWidget::ScaleWidget(QWidget* parent, ScaleWidgetEnv env)
    : QWidget(parent), m_env(std::move(env))
{
  Q_INIT_RESOURCE(images);
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  auto* caption = new QLabel(tr("Scale") + QStringLiteral(": "), this);
  caption->setTextFormat(Qt::PlainText);
  layout->addWidget(caption);
  m_value = new QLabel(QStringLiteral("-------"), this);
  m_value->setTextFormat(Qt::PlainText);
  layout->addWidget(m_value);
  auto* tune = new QPushButton(this);
  tune->setFlat(true);
  tune->setIcon(QIcon(QStringLiteral(":/images/tune-256.png")));
  layout->addWidget(tune);
  connect(tune, &QPushButton::clicked, this, &ScaleWidget::showSettings);

  m_scales = settings::ScalesStorage::load();
  // The fallback is applied here only: if the editor empties the list, this widget has no presets
  // left to offer.
  if (m_scales.empty())
    m_scales = builtin_scales();
  prepareActions();
}

std::vector<ScaleWidget::Scale> ScaleWidget::builtin_scales()
{
  std::vector<Scale> result;
  for (int m : {1, 5, 10, 15, 30, 50, 100, 200, 300, 500})
    result.push_back(Scale{m * 1000, QKeySequence()});
  return result;
}

QString ScaleWidget::format_value(int mm)
{
  // Translated at every call: the language may change while the program runs.
  double v = mm;
  QString unit = tr("mm");
  if (mm > 999) {
    v /= 1000;
    unit = tr("m");
    if (v >= 1000) {
      v /= 1000;
      unit = tr("km");
      if (v >= 1000)
        return QStringLiteral("-----");
    }
  }
  const std::string u = utils::to_utf8(unit);
  // One decimal is kept only below 10 and for a fraction above 0.1: 1500 gives "1.5 m", 1050 gives
  // "1 m" and 15600 gives "16 m".
  const std::string text = (v < 10 && v - std::floor(v) > 0.1) ? fmt::format("{:.1f} {}", v, u)
                                                               : fmt::format("{:.0f} {}", v, u);
  return utils::from_utf8(text);
}

void ScaleWidget::SetScale(int scale)
{
  m_value->setText(format_value(std::max(scale, 1)));
}

void ScaleWidget::prepareActions()
{
  // actions() returns a copy of the list, so removing and deleting inside the loop does not
  // disturb the iteration.
  for (QAction* action : actions()) {
    removeAction(action);
    delete action;
  }
  for (const Scale& scale : m_scales) {
    auto* action = new QAction(format_value(scale.value), this);
    action->setShortcut(scale.key);
    // Being a child of the widget is not enough: the shortcut works only once the action is added
    // to it.
    addAction(action);
    // Copied because the lambda outlives the loop and the list element may be replaced by a later
    // edit.
    const int value = scale.value;
    connect(action, &QAction::triggered, this, [this, value] { emit ScaleChanged(value); });
  }
}

void ScaleWidget::mousePressEvent(QMouseEvent* event)
{
  QMenu menu(this);
  // The menu only borrows the actions; they stay with the widget when the menu is destroyed on
  // return.
  menu.addActions(actions());
  menu.exec(event->globalPos());
}

void ScaleWidget::showSettings()
{
  ScaleTuneDialog dialog(this, m_scales);
  if (m_env.state)
    utils::safe_restore_geometry(&dialog, m_env.state->scale_dlg_geometry);
  if (m_env.dialogs.Exec(&dialog) == QDialog::Accepted) {
    m_scales = dialog.items();
    settings::ScalesStorage::save(m_scales);
    prepareActions();
  }
  // Runs after Cancel too, so the dialog's geometry is kept even when the list is not.
  if (m_env.state)
    m_env.state->scale_dlg_geometry = dialog.saveGeometry();
}
