#pragma once

#include <vector>

#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QString>

#include "channels/channel_key.h"

class QCheckBox;

namespace data {
struct Channel;
}

namespace lens {

// The row of channel check boxes under the lens: one numbered box per channel of the band
// ("<rail:name> (<n>)"), digit keys 1-9 toggle the first nine, the background turns red while
// any box is unchecked, and a tool tip over a box is turned into NeedTooltip for the owner.
//
// The row keeps each channel's key and label by value: it never reads a channel description
// after SetChannels returns, so it outlives the recording it was built from safely. SetChannels
// with the same keys and labels in the same order keeps the boxes as the user left them; the
// owner calls clear() when the recording changes. Old boxes and shortcut actions are deleted
// (deferred) on every rebuild. GUI thread only.
class ChannelFilterWidget : public QFrame
{
  Q_OBJECT

public:
  explicit ChannelFilterWidget(QWidget* parent = nullptr);

  // Rebuilds the row unless it already shows these channels; boxes of keys in `hidden` (may be
  // null) start unchecked. Emits nothing.
  void SetChannels(const std::vector<const data::Channel*>& channels,
                   const data::ChannelKeys* hidden);
  // Keys of the checked (true) or unchecked (false) boxes.
  data::ChannelKeys GetKeys(bool checked) const;
  // Empties the row, its key sets and its shortcut actions.
  void clear();

  const std::vector<QCheckBox*>& boxes() const { return m_boxes; }

signals:
  void ChannelsChanged();
  void NeedTooltip(data::ChannelKey key, QPoint global_pos);

public slots:
  void onChannelFilterChanged();

protected:
  bool event(QEvent* event) override;

private:
  struct Entry
  {
    data::ChannelKey key;
    QString label;
    bool operator==(const Entry&) const = default;
  };

  void recompute_keys();
  void update_color();

  std::vector<QCheckBox*> m_boxes;
  std::vector<Entry> m_entries;
  data::ChannelKeys m_checked;
  data::ChannelKeys m_unchecked;
  QColor m_normal_color;
};

}  // namespace lens
