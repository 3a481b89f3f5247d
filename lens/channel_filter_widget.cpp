/*
 * Keeps a row of check boxes in step with a channel list and sorts the channel keys into a checked
 * and an unchecked set. SetChannels fills m_entries and m_boxes, which are parallel by index. A
 * toggle, from the mouse or a digit key, runs onChannelFilterChanged, which recomputes both sets
 * and the colour before it signals, so a listener that calls GetKeys reads the new state.
 */
#include "lens/channel_filter_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLayout>
#include <QSpacerItem>

#include "channels/channel.h"
#include "utils/clear_layout.h"
#include "utils/text_conversion.h"

namespace lens {

ChannelFilterWidget::ChannelFilterWidget(QWidget* parent) : QFrame(parent)
{
  m_normal_color = palette().color(QPalette::Window);
}

void ChannelFilterWidget::clear()
{
  m_checked.clear();
  m_unchecked.clear();
  m_boxes.clear();
  m_entries.clear();
  utils::clear_layout(layout());
  // actions() returns its list by value, so removing an action does not disturb this loop.
  for (QAction* action : actions()) {
    removeAction(action);
    action->deleteLater();
  }
  update_color();
}

void ChannelFilterWidget::SetChannels(const std::vector<const data::Channel*>& channels,
                                      const data::ChannelKeys* hidden)
{
  std::vector<Entry> entries;
  entries.reserve(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    const data::Channel& channel = *channels[i];
    entries.push_back(
        Entry{channel.key(),
              QStringLiteral("%1 (%2)").arg(utils::from_utf8(channel.display_name)).arg(i + 1)});
  }
  // On this path `hidden` is not read: a changed hidden set alone does not alter the boxes.
  if (entries == m_entries)
    return;

  clear();
  m_entries = std::move(entries);
  QLayout* row = layout();
  if (!row) {
    row = new QHBoxLayout(this);
    row->setSpacing(3);
    row->setContentsMargins(3, 3, 3, 3);
  }
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    // A '&' of a channel name is shown, not taken for a shortcut mark.
    QString text = entry.label;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* box = new QCheckBox(text, this);
    // The check mark is set before toggled is connected, so building the row signals nothing; the
    // key sets are filled by the direct call after the loop.
    box->setChecked(!(hidden && hidden->contains(entry.key)));
    row->addWidget(box);
    m_boxes.push_back(box);
    const size_t n = i + 1;
    if (n <= 9) {
      auto* action = new QAction(entry.label, this);
      // The third box gets Key_0 + 3, which is Key_3; a tenth box gets no shortcut.
      action->setShortcut(QKeySequence(Qt::Key_0 + static_cast<int>(n)));
      addAction(action);
      connect(action, &QAction::triggered, box, &QCheckBox::toggle);
    }
    connect(box, &QCheckBox::toggled, this, &ChannelFilterWidget::onChannelFilterChanged);
  }
  row->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  recompute_keys();
  update_color();
}

data::ChannelKeys ChannelFilterWidget::GetKeys(bool checked) const
{
  return checked ? m_checked : m_unchecked;
}

void ChannelFilterWidget::onChannelFilterChanged()
{
  recompute_keys();
  update_color();
  emit ChannelsChanged();
}

void ChannelFilterWidget::recompute_keys()
{
  m_checked.clear();
  m_unchecked.clear();
  for (size_t i = 0; i < m_boxes.size() && i < m_entries.size(); ++i) {
    if (m_boxes[i]->isChecked())
      m_checked += m_entries[i].key;
    else
      m_unchecked += m_entries[i].key;
  }
}

void ChannelFilterWidget::update_color()
{
  const QColor color = m_unchecked.empty() ? m_normal_color : QColor(Qt::red);
  setStyleSheet(QStringLiteral("background: ") + color.name() + QLatin1Char(';'));
}

bool ChannelFilterWidget::event(QEvent* event)
{
  if (event->type() != QEvent::ToolTip)
    return QFrame::event(event);
  const QPoint global = static_cast<QHelpEvent*>(event)->globalPos();
  // Box geometry is relative to this widget, so the global position is mapped before the test.
  const QPoint local = mapFromGlobal(global);
  for (size_t i = 0; i < m_boxes.size() && i < m_entries.size(); ++i) {
    if (m_boxes[i]->geometry().contains(local)) {
      emit NeedTooltip(m_entries[i].key, global);
      break;
    }
  }
  return true;
}

}  // namespace lens
