#include "areas/areas_widget.h"

#include <algorithm>
#include <utility>

#include <QPropertyAnimation>
#include <QResizeEvent>

#include "areas/area_item_widget.h"
#include "areas/areas_widget_handle.h"
#include "data/data.h"

namespace {

constexpr int kAnimationMs = 500;

// The colours the panes show; the other drawing settings do not reach them.
bool same_pane_colors(const DrawParameters& a, const DrawParameters& b)
{
  return a.background == b.background && a.lines == b.lines &&
         a.signal_forward == b.signal_forward && a.signal_backward == b.signal_backward &&
         a.signal_cross == b.signal_cross;
}

}  // namespace

AreasWidget::Batch::Batch(AreasWidget& panel) : m_panel(panel)
{
  ++m_panel.m_batches;
}

AreasWidget::Batch::~Batch()
{
  m_panel.end_batch();
}

AreasWidget::AreasWidget(QWidget* parent) : QSplitter(parent)
{
  connect(this, &QSplitter::splitterMoved, this, &AreasWidget::onSplitterMoved);
  m_animation = new QPropertyAnimation(this, "left_width", this);
  m_animation->setEasingCurve(QEasingCurve::OutBounce);
  m_animation->setDuration(kAnimationMs);
  makeAreas();
}

AreasWidget::~AreasWidget() = default;

void AreasWidget::SetData(const Data* data)
{
  m_hidden.clear();
  m_data = data;
  if (!m_data)
    m_calc.Clear();
  rebuild();
}

void AreasWidget::SetAreas(const areas::Calc& calc)
{
  m_calc = calc;
  m_calc.SetHeight(0, height());
  rebuild();
  announce();
}

data::ChannelKeys AreasWidget::GetVisibleKeys() const
{
  data::ChannelKeys keys = m_calc.GetVisibleKeys();
  for (const data::ChannelKey& key : m_hidden)
    keys -= key;
  return keys;
}

void AreasWidget::SetVisibleChannels(const data::ChannelKeys& keys)
{
  if (m_calc.visible && *m_calc.visible == keys)
    return;
  m_calc.SetVisibleChannels(&keys);
  rebuild();
  announce();
}

void AreasWidget::UpdateColors(const DrawParameters& params)
{
  // Every pane is coloured from m_parameters when it is built, so equal colours leave nothing to
  // do; recolouring repaints every label and rebuilds its flash.
  const bool same = same_pane_colors(params, m_parameters);
  m_parameters = params;
  if (same)
    return;
  if (m_batches > 0)
    m_recolor_due = true;
  else
    updateColors();
}

void AreasWidget::updateColors()
{
  for (AreaItemWidget* pane : panes())
    pane->updateColors(m_parameters);
  m_colored_with = m_parameters;
}

void AreasWidget::SetSens(const std::map<data::ChannelKey, int>& sens)
{
  for (AreaItemWidget* pane : panes())
    pane->SetSens(sens);
}

void AreasWidget::channelToggle(data::ChannelKey key, bool shown)
{
  if (shown)
    m_hidden -= key;
  else
    m_hidden += key;
  announce();
}

bool AreasWidget::moveArea(std::size_t from, std::size_t to, bool after)
{
  if (!m_calc.MoveArea(from, to, after))
    return false;
  rebuild();
  announce();
  return true;
}

bool AreasWidget::moveChannel(data::ChannelKey key, std::size_t from, std::size_t to)
{
  // The layout moves any key between any two bands; a key its source band does not hold would
  // be duplicated, and one the recording lacks would name no channel in the views.
  if (!m_data || from >= m_calc.bands.size() || !m_calc.bands[from].keys.contains(key) ||
      !m_data->channels()->get(key))
    return false;
  if (!m_calc.MoveChannel(key, from, to))
    return false;
  rebuild();
  announce();
  return true;
}

void AreasWidget::setLeftWidth(int width)
{
  m_left_width = width;
  for (AreaItemWidget* pane : panes())
    pane->SetLeftWidth(width);
}

std::vector<AreaItemWidget*> AreasWidget::panes() const
{
  std::vector<AreaItemWidget*> result;
  for (int i = 1; i < count(); ++i)
    if (auto* pane = qobject_cast<AreaItemWidget*>(widget(i)))
      result.push_back(pane);
  return result;
}

void AreasWidget::onSplitterMoved()
{
  const QList<int> list = sizes();
  if (list.isEmpty())
    return;
  if (list.front() != 0) {
    // The placeholder above the first pane has no band: close it again and change nothing, so
    // that the panes and the bands keep the same indices.
    apply_heights();
    return;
  }
  const std::vector<int> px(list.begin() + 1, list.end());
  if (m_calc.SetSizes(px))
    announce();
}

void AreasWidget::resizeEvent(QResizeEvent* event)
{
  QSplitter::resizeEvent(event);
  if (!m_rebuilding)
    apply_heights();
  checkLeftWidth(true);
}

QSplitterHandle* AreasWidget::createHandle()
{
  return new AreasWidgetHandle(orientation(), this);
}

void AreasWidget::rebuild()
{
  if (m_batches > 0)
    m_rebuild_due = true;
  else
    makeAreas();
}

void AreasWidget::announce()
{
  if (m_batches > 0)
    m_change_due = true;
  else
    emit areasChanged();
}

void AreasWidget::end_batch()
{
  if (--m_batches > 0)
    return;
  const bool rebuild_due = std::exchange(m_rebuild_due, false);
  const bool recolor_due = std::exchange(m_recolor_due, false);
  const bool change_due = std::exchange(m_change_due, false);
  // A rebuild colours the new panes itself.
  if (rebuild_due)
    makeAreas();
  else if (recolor_due)
    updateColors();
  if (change_due)
    emit areasChanged();
}

void AreasWidget::makeAreas()
{
  const int min_width = minimumWidth();
  m_rebuilding = true;
  setMinimumWidth(width());

  if (count() == 0) {
    auto* placeholder = new QWidget();
    placeholder->setMinimumHeight(0);
    addWidget(placeholder);
  }

  std::vector<AreaItemWidget*> fresh;
  std::vector<AreaItemWidget*> built;  // made here, not taken from the shelf
  std::optional<int> line_at;          // splitter index of the line pane
  if (m_data) {
    std::vector<AreaItemWidget*> shelved;
    if (m_shelf) {
      const QList<AreaItemWidget*> list =
          m_shelf->findChildren<AreaItemWidget*>(QString(), Qt::FindDirectChildrenOnly);
      shelved.assign(list.begin(), list.end());
    }
    const bool shelf_colors_hold = same_pane_colors(m_shelf_colors, m_parameters);
    for (std::size_t i = 0; i < m_calc.GetAreaCount(); ++i) {
      const bool is_line = m_calc.IsCoordBar(i);
      if (!m_calc.bands[i].is_visible(m_calc.visible))
        continue;
      if (is_line)
        line_at = static_cast<int>(fresh.size()) + 1;
      const AreaItemWidget::Content content =
          AreaItemWidget::Describe(i, is_line, *m_data, m_calc.GetKeys(i), m_hidden);
      const auto same = std::find_if(shelved.begin(), shelved.end(), [&](AreaItemWidget* pane) {
        return pane && pane->content() == content;
      });
      if (same != shelved.end()) {
        AreaItemWidget* pane = std::exchange(*same, nullptr);
        pane->ClearSens();
        if (!shelf_colors_hold)
          built.push_back(pane);
        fresh.push_back(pane);
      } else {
        fresh.push_back(new AreaItemWidget(this, content));
        built.push_back(fresh.back());
      }
    }
    if (!fresh.empty() && m_shelf) {
      // What the new panes did not take is not shown again.
      for (AreaItemWidget* pane : shelved)
        if (pane) {
          pane->setParent(nullptr);
          pane->deleteLater();
        }
    }
  }

  // Old panes are swapped out in place, so the splitter keeps its handles: a rebuild may run
  // inside a drop on one of them. Only panes beyond the new count take their handles along.
  // Either way the old pane only leaves the splitter here; the event loop deletes it, since it
  // may be running the drag whose drop caused this rebuild.
  const int old_panes = count() - 1;
  const int new_panes = static_cast<int>(fresh.size());
  for (int k = 0; k < std::min(old_panes, new_panes); ++k) {
    QWidget* old = replaceWidget(k + 1, fresh[k]);
    fresh[k]->show();
    if (old)
      old->deleteLater();
  }
  // The splitter lays all its shown panes out again for every pane that comes or goes, which
  // made a rebuild grow with the square of the panes: panes leave hidden, all hidden before the
  // first leaves, and new ones come in hidden and are shown together.
  for (int k = new_panes; k < old_panes; ++k)
    widget(k + 1)->hide();
  // Closing shelves the panes for the next opening; a rebuild with a recording deletes them.
  const bool shelve = !m_data && old_panes > new_panes;
  if (shelve) {
    if (m_shelf)
      for (AreaItemWidget* pane :
           m_shelf->findChildren<AreaItemWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        pane->setParent(nullptr);
        pane->deleteLater();
      }
    else
      m_shelf = std::make_unique<QWidget>();
    m_shelf_colors = m_colored_with;
  }
  for (int k = new_panes; k < old_panes; ++k) {
    QWidget* old = widget(new_panes + 1);
    if (shelve && qobject_cast<AreaItemWidget*>(old)) {
      old->setParent(m_shelf.get());
      continue;
    }
    old->setParent(nullptr);
    old->deleteLater();
  }
  for (int k = old_panes; k < new_panes; ++k) {
    fresh[k]->hide();
    addWidget(fresh[k]);
  }
  for (int k = old_panes; k < new_panes; ++k)
    fresh[k]->show();

  for (int i = 1; i < count(); ++i)
    handle(i)->setEnabled(true);
  if (line_at) {
    // The line's height is fixed, and nothing can be dropped beside it.
    handle(*line_at)->setEnabled(false);
    if (*line_at + 1 < count())
      handle(*line_at + 1)->setEnabled(false);
  }

  // Shelved panes already carry the colours unless they changed while the panes were shelved.
  for (AreaItemWidget* pane : built)
    pane->updateColors(m_parameters);
  m_colored_with = m_parameters;
  checkLeftWidth(false);
  setMinimumWidth(min_width);
  m_rebuilding = false;
  apply_heights();
}

void AreasWidget::apply_heights()
{
  m_calc.SetHeight(0, height());
  const std::vector<int> heights = m_calc.GetHeights();
  if (static_cast<int>(heights.size()) + 1 != count())
    return;
  QList<int> list{0};
  for (int h : heights)
    list.append(h);
  setSizes(list);
}

void AreasWidget::checkLeftWidth(bool animated)
{
  const bool wide = width() > kWideThreshold;
  if (animated) {
    if (wide == m_wide)
      return;
    m_wide = wide;
    m_animation->stop();
    m_animation->setStartValue(wide ? 0 : kButtonColumn);
    m_animation->setEndValue(wide ? kButtonColumn : 0);
    m_animation->start();
    return;
  }
  m_wide = wide;
  m_animation->stop();
  setLeftWidth(wide ? kButtonColumn : 0);
}
