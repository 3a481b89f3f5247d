#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QStringList>

class Data;

namespace show_video {

class ChannelSelectVideo;
class FrameCache;
class ShowChannelsVideo;

// The video window: a row of check boxes, one per video channel of the recording, over a grid of
// tiles that show the ticked channels at the cursor coordinate. The video of a recording is
// opened the first time the window is shown for it; from then on every coordinate redraws the
// tiles through a 20 MiB frame cache, visible or not. Ticked positions survive a change of
// recording. GUI thread only; every frame load blocks it.
class ShowVideoDlg : public QDialog
{
  Q_OBJECT

public:
  // (parent, title, text): the modal error box; by default a critical box with one OK button.
  // Tests answer it without a modal loop.
  using ErrorBoxFn = std::function<void(QWidget*, const QString&, const QString&)>;
  // Replaces the error box; an empty function puts the Qt box back.
  static void SetErrorBox(ErrorBoxFn fn);

  explicit ShowVideoDlg(QWidget* parent);
  ~ShowVideoDlg() override;

  // A new recording or none: boxes removed, frame cache dropped, coordinate forgotten, tiles
  // blanked; the ticked positions stay.
  void SetData(Data* data);
  // Stores the cursor coordinate and, once the video is open, redraws the tiles at it.
  void SetCoord(int coord);
  // Ticked positions from decimal texts; texts that are not a non-negative integer are skipped.
  void restoreCheckedChannels(const QStringList& channels);
  QStringList saveCheckedChannels() const;
  // Rebuilds the grid for the ticked positions and redraws.
  void redrawChannels();

  ChannelSelectVideo* channelSelect() const;
  ShowChannelsVideo* channelsVideo() const;
  const std::vector<uint64_t>& checkedChannels() const { return m_checked; }
  // The frame cache of the open video; empty until the window is shown for a recording.
  std::shared_ptr<FrameCache> cache() const { return m_cache; }

public slots:
  void onChannelChanged();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  struct Form;
  void redraw_video();

  std::unique_ptr<Form> m_form;
  Data* m_data = nullptr;
  std::shared_ptr<FrameCache> m_cache;
  std::optional<int> m_coord;
  std::vector<uint64_t> m_checked;
};

}  // namespace show_video
