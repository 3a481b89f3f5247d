#pragma once

#include <cstdint>
#include <vector>

#include <QFrame>

#include "quorvex_data_lib/records.h"

namespace show_video {

// The row of check boxes above the video tiles, one per video channel of the recording, in the
// recording's order, each as wide as its name. A channel is known by its position (from 0). The
// form gives the frame its layout. GUI thread only; the boxes are Qt children of the frame.
class ChannelSelectVideo : public QFrame
{
  Q_OBJECT

public:
  explicit ChannelSelectVideo(QWidget* parent);

  // Replaces every item of the layout by one box per channel, ticked when its position is in
  // `checked` (set before connecting, so filling emits nothing).
  void setChannels(const std::vector<quorvex_data_lib::VideoChannelDescription>& channels,
                   const std::vector<uint64_t>& checked);
  void clearChannels();
  // Positions of the ticked boxes, in order.
  std::vector<uint64_t> getCheckChannels() const;

signals:
  void onChannelsChanged();

public slots:
  void onChannelChanged();
};

}  // namespace show_video
