#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "quorvex_data_lib/records.h"
#include "utils/dialogs.h"

class Data;
namespace data {
class PostedCalls;
}
namespace quorvex_data_lib {
class PendingCall;
}

namespace show_video {

class ChannelSelectVideo;
class FrameCache;
class FrameFetcher;
class ShowChannelsVideo;

// The video window: a row of check boxes, one per video channel of the recording, over a grid of
// tiles that show the ticked channels at the cursor coordinate. The video of a recording is
// opened when the window is shown for it, or at once when the window is visible as the
// recording changes; from then on every coordinate redraws the tiles through a 20 MiB frame
// cache, visible or not. Ticked positions survive a change of recording, each once; tiles stand
// only for the ticked positions the open video has. Texts from the server (channel names, the
// error box) are shown as plain text; the error box is `dialogs.Critical`. A place the user gave
// the window by moving it is kept when it is hidden and shown again. The row of boxes scrolls
// sideways when it is wider than the window. GUI thread only; the channel list is asked without
// waiting and fills the row when it comes (a posted call); the frames are fetched by a
// FrameFetcher, whose worker waits for the server, and the tiles are drawn again when a frame
// arrived (a tile keeps what it shows meanwhile); a reply after the window or the recording is
// gone is dropped.
class ShowVideoDlg : public QDialog
{
  Q_OBJECT

public:
  ShowVideoDlg(QWidget* parent, utils::Dialogs dialogs);
  ~ShowVideoDlg() override;

  // A new recording or none: boxes removed, frame cache dropped, coordinate forgotten, tiles
  // removed; the ticked positions stay. A visible window opens the new recording's video here.
  void SetData(Data* data);
  // Stores the cursor coordinate and, while the window is shown and its video open, redraws the
  // tiles at it; a hidden window draws at the stored coordinate when it is shown again.
  void SetCoord(int coord);
  // Ticked positions from decimal texts; texts that are not a non-negative integer and repeats
  // of a position are skipped.
  void restoreCheckedChannels(const QStringList& channels);
  QStringList saveCheckedChannels() const;
  // Rebuilds the grid for the ticked positions the open video has and redraws.
  void redrawChannels();

  ChannelSelectVideo* channelSelect() const;
  ShowChannelsVideo* channelsVideo() const;
  const std::vector<uint64_t>& checkedChannels() const { return m_checked; }
  // The frame cache of the open video; empty until the window is shown for a recording.
  std::shared_ptr<FrameCache> cache() const { return m_cache; }
  // Whether frames are asked for and not yet arrived (tests wait for this to end).
  bool fetching() const;
  // Whether the channel list is asked for and not yet come.
  bool opening() const { return m_channels_call != nullptr; }

public slots:
  void onChannelChanged();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  struct Form;
  void redraw_video();
  // Asks the recording for its video channels without waiting; the answer (take_channels) fills
  // the row. A failure shows the error box and hides the window.
  void open_video();
  void take_channels();
  void show_channels(const std::vector<quorvex_data_lib::VideoChannelDescription>& channels);
  void tell_and_hide(const std::exception& e);
  std::vector<uint64_t> shown_positions() const;

  utils::Dialogs m_dialogs;
  std::unique_ptr<Form> m_form;
  Data* m_data = nullptr;
  std::shared_ptr<FrameCache> m_cache;
  // Made with the cache; destroyed first, cancelling its call in flight.
  std::unique_ptr<FrameFetcher> m_fetcher;
  std::optional<int> m_coord;
  std::vector<uint64_t> m_checked;
  // The number of video channels of the open video; none until it is open.
  std::optional<size_t> m_channel_count;
  // Declared before the call: the call is cancelled and waited for before its receiver goes.
  std::unique_ptr<data::PostedCalls> m_posted;
  std::unique_ptr<quorvex_data_lib::PendingCall> m_channels_call;
};

}  // namespace show_video
