#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "show_video/frame_cache.h"

class QGridLayout;

namespace show_video {

// The grid's choice of columns and rows for `count` tiles in a `width` x `height` frame: the
// grid whose cells come closest to 4:3 (ties keep the fewer columns). Pure.
struct GridShape
{
  int columns = 0;
  int rows = 0;
};
GridShape ChooseGrid(int count, int width, int height);

class FrameFetcher;

// How a tile finds the frame of its channel from a coordinate on: that frame, or null when there
// is none; `waiting` is set when it is being fetched and the tile should ask again once it came.
using FrameLookup =
    std::function<const FrameCache::Node*(uint64_t channel, int coord, bool& waiting)>;

// The crop column of a strip of three frames `frame_width` wide for `coord` inside the middle
// frame [mm, next_mm): frame_width / 2 plus the coordinate's share of the frame width, computed
// in 64-bit integers and clamped to [0, 2 * frame_width]. A frame without length (next_mm <= mm)
// shows the middle frame whole (frame_width). Pure.
int CropColumn(int64_t coord, int64_t mm, int64_t next_mm, int frame_width);

// One tile: the picture of one video channel at a coordinate, a window one frame wide sliding
// over the previous, current and next frame laid side by side. A third whose neighbour the cache
// cannot give (or gives for another span) stays dark. GUI thread only.
//
// Memory: a frame's declared size is read from its header before anything is decoded; a frame
// declaring more than kMaxFramePixels, or, in a format that decodes every pixel whatever the
// size asked for (PNG), more than its screen has, or one that cannot be read, leaves the tile
// without a picture and with a line saying why (notice()) in its middle; so does a frame that the
// server failed to give (fail). A
// frame is decoded at its own size shrunk to what the tile can show (its own size in device
// pixels once it is shown, the screen's before), so a tile holds three pictures of at most that
// size and its picture, and nothing wider.
class ShowVideoChannel : public QWidget
{
  Q_OBJECT

public:
  // Frames declaring more pixels than this (twice a 4K picture) are refused before decoding.
  static constexpr int64_t kMaxFramePixels = 4096LL * 4096LL;

  ShowVideoChannel(QWidget* parent, uint64_t channel);

  // Shows `frame` (which covers `coord`) at `coord`. The frames are decoded again only when
  // `coord` leaves [mm, next_mm] of the present middle frame or the tile can now show a
  // different size of them; the neighbours come from `cache`, so `frame` is decoded before the
  // cache is asked again. A coordinate that leaves the crop column where it was keeps the
  // picture. Answers whether the picture changed.
  bool assign(int coord, const FrameCache::Node& frame, const std::shared_ptr<FrameCache>& cache);
  // The same with the neighbours found through `frames`; a neighbour that is being fetched makes
  // the next assign build the strip again.
  bool assign(int coord, const FrameCache::Node& frame, const FrameLookup& frames);
  // No picture: coordinate, span and frames forgotten.
  void blank();
  // Blank, saying why: "No frame from the server: <reason>".
  void fail(const QString& reason);

  // The largest picture this tile decodes a frame to: its size in device pixels while it is
  // shown, else the size of its screen.
  QSize decode_bound() const;

  uint64_t channel() const { return m_channel; }
  std::optional<int> coord() const { return m_coord; }
  // The middle frame's span; empty when blank.
  std::optional<std::pair<int32_t, int32_t>> span() const { return m_span; }
  // The window over the three frames, the size of the decoded middle frame.
  const QPixmap& picture() const { return m_picture; }
  // Why the tile shows no picture for its frame ("This frame declares ... pixels, more than a
  // video tile shows", "This frame cannot be read", "No frame from the server: ..."); empty while
  // it shows one, or when blank.
  const QString& notice() const { return m_notice; }
  // Times the three frames were decoded (for tests of the no-rebuild rule).
  int strip_builds() const { return m_strip_builds; }
  int crop_x() const { return m_crop_x; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void compose();
  void set_notice(const QString& notice);
  // The most pixels a frame may declare in a format that decodes every pixel: its screen's.
  int64_t whole_decode_limit() const;

  std::optional<int> m_coord;
  std::optional<std::pair<int32_t, int32_t>> m_span;
  int m_width = 0;
  int m_height = 0;
  uint64_t m_channel;
  QPixmap m_picture;
  // Previous, middle and next frame, each m_width x m_height; a null image where none.
  std::array<QImage, 3> m_frames;
  // The middle frame's own size.
  QSize m_natural;
  QString m_notice;
  bool m_waiting = false;  // a neighbour was being fetched when the strip was built
  int m_strip_builds = 0;
  int m_crop_x = 0;
};

// The grid of tiles, one per ticked channel, filled row by row. GUI thread only; the tiles are Qt
// children of the frame, placed in the grid layout the form gives it.
class ShowChannelsVideo : public QFrame
{
  Q_OBJECT

public:
  explicit ShowChannelsVideo(QWidget* parent);

  // Chooses the grid for the positions and rebuilds the tiles when the count, the shape or the
  // positions changed.
  void redrawChannels(const std::vector<uint64_t>& positions);
  // Blanks every tile.
  void Clear();
  // Gives every tile its channel's frame at `coord`; a tile whose frame is missing or does not
  // cover `coord` is blanked, one whose frame cannot be loaded says why (fail), and the others
  // still draw. A failure is written to Qt's warning log, once per distinct text. Without a
  // `fetcher` the frames the cache lacks are loaded now; with one they are asked of it, a tile
  // keeps what it shows meanwhile, and the caller draws again when they arrived.
  void Draw(int coord, std::shared_ptr<FrameCache> cache, FrameFetcher* fetcher = nullptr);

  std::vector<ShowVideoChannel*> tiles() const;
  GridShape shape() const { return {m_columns, m_rows}; }

private:
  int m_count = 0;
  int m_columns = 0;
  int m_rows = 0;
  std::vector<uint64_t> m_positions;
  std::set<std::string> m_warned;
};

}  // namespace show_video
