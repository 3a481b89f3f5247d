#include "show_video/show_channels_widget.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <QBuffer>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QtMath>

#include "show_video/frame_fetcher.h"
#include "utils/clear_layout.h"
#include "utils/guarded.h"
#include "utils/text_conversion.h"

namespace show_video {
namespace {

int64_t pixels(const QSize& size)
{
  return int64_t(size.width()) * size.height();
}

// Decodes a frame at its own size shrunk to `bound` (each side alone), or exactly at `bound`
// when `exact`. A null image when the frame is unreadable or declares an empty size or more
// pixels than it may (ShowVideoChannel::kMaxFramePixels; `whole_limit` for a format that decodes
// every pixel whatever the size asked for, all but JPEG): its header is read first, and no pixel is
// decoded for those. `natural` (when given) receives the declared size, also of a frame refused for
// it, and `too_large` whether it was refused for it.
QImage decode(const FrameCache::Node& frame, const QSize& bound, bool exact, int64_t whole_limit,
              QSize* natural = nullptr, bool* too_large = nullptr)
{
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(frame.bytes.data()),
                                             int(frame.bytes.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (natural)
    *natural = size;
  if (!size.isValid() || size.isEmpty())
    return {};
  // Only JPEG shrinks while it decodes; the others (PNG) decode every pixel first, scaling after:
  // a 4096 x 4096 frame of a few kilobytes would hold the window a second or two, for a tile
  // that shows far fewer pixels.
  const int64_t limit = reader.format() == "jpeg"
                            ? ShowVideoChannel::kMaxFramePixels
                            : std::min(whole_limit, ShowVideoChannel::kMaxFramePixels);
  if (pixels(size) > limit) {
    if (too_large)
      *too_large = true;
    return {};
  }
  const QSize target = exact ? bound : size.boundedTo(bound);
  if (target.isEmpty())
    return {};
  // The reader scales while it decodes where the format allows it (JPEG), else right after.
  if (target != size)
    reader.setScaledSize(target);
  QImage image;
  if (!reader.read(&image))
    return {};
  if (image.size() != target)
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

GridShape ChooseGrid(int count, int width, int height)
{
  if (count <= 0)
    return {};
  int best_c = count;
  int best_r = 1;
  float best_e = 1000000.0f;
  for (int c = 1; c <= count; ++c) {
    const int r = (count + c - 1) / c;
    const float e = std::fabs((float(width) / float(c)) / (float(height) / float(r)) - 1.3333334f);
    if (e < best_e) {
      if (double(e) < 0.01) {
        best_c = c;
        best_r = r;
        break;
      }
      best_c = c;
      best_r = r;
      best_e = e;
    }
  }
  return {best_c, best_r};
}

int CropColumn(int64_t coord, int64_t mm, int64_t next_mm, int frame_width)
{
  const int64_t w = frame_width;
  int64_t x = w;
  if (next_mm > mm)
    x = w / 2 + (coord - mm) * w / (next_mm - mm);
  return int(std::clamp<int64_t>(x, 0, 2 * w));
}

ShowVideoChannel::ShowVideoChannel(QWidget* parent, uint64_t channel)
    : QWidget(parent), m_channel(channel)
{}

void ShowVideoChannel::blank()
{
  m_coord.reset();
  m_span.reset();
  m_frames = {};
  m_natural = QSize();
  m_picture = QPixmap();
  m_waiting = false;
  set_notice(QString());
}

void ShowVideoChannel::set_notice(const QString& notice)
{
  if (notice == m_notice)
    return;
  m_notice = notice;
  update();
}

QSize ShowVideoChannel::decode_bound() const
{
  if (isVisible() && !size().isEmpty()) {
    const qreal ratio = devicePixelRatioF();
    return QSize(qCeil(width() * ratio), qCeil(height() * ratio));
  }
  const QScreen* shown_on = screen();
  if (!shown_on)
    shown_on = QGuiApplication::primaryScreen();
  if (!shown_on)
    return QSize(1920, 1080);
  return shown_on->size() * shown_on->devicePixelRatio();
}

int64_t ShowVideoChannel::whole_decode_limit() const
{
  const QScreen* shown_on = screen();
  if (!shown_on)
    shown_on = QGuiApplication::primaryScreen();
  if (!shown_on)
    return pixels(QSize(1920, 1080));
  return pixels(shown_on->size() * shown_on->devicePixelRatio());
}

bool ShowVideoChannel::assign(int coord, const FrameCache::Node& frame,
                              const std::shared_ptr<FrameCache>& cache)
{
  return assign(coord, frame, [&cache](uint64_t channel, int at, bool& waiting) {
    waiting = false;
    return cache->GetFrame(channel, at);
  });
}

void ShowVideoChannel::fail(const QString& reason)
{
  blank();
  set_notice(tr("No frame from the server: %1").arg(reason));
}

bool ShowVideoChannel::assign(int coord, const FrameCache::Node& frame, const FrameLookup& frames)
{
  const QSize bound = decode_bound();
  const bool inside =
      m_span && !m_frames[1].isNull() && m_span->first <= coord && coord <= m_span->second;
  // A tile that grew or shrank decodes its frames again when they would come out another size;
  // one that was waiting for a neighbour builds its strip again once it may be there.
  const bool current =
      inside && !m_waiting && m_natural.boundedTo(bound) == QSize(m_width, m_height);
  if (m_coord == coord && current)
    return false;
  m_coord = coord;
  if (current) {
    // Most cursor moves stay inside one frame, less than a column of it apart: the window over
    // the strip does not move, and neither picture nor tile is made again.
    const int crop_x = CropColumn(coord, m_span->first, m_span->second, m_width);
    if (crop_x == m_crop_x && !m_picture.isNull())
      return false;
  } else {
    m_span = {frame.mm, frame.next_mm};
    const int32_t mm = frame.mm;
    const int32_t next_mm = frame.next_mm;
    m_frames = {};
    m_picture = QPixmap();
    m_waiting = false;
    // Decode before the cache is asked again: a later load may evict this frame.
    bool refused = false;
    const int64_t whole_limit = whole_decode_limit();
    QImage middle = decode(frame, bound, false, whole_limit, &m_natural, &refused);
    if (middle.isNull()) {
      const QSize declared = std::exchange(m_natural, QSize());
      set_notice(refused ? tr("This frame declares %1 x %2 pixels, more than a video tile shows")
                               .arg(declared.width())
                               .arg(declared.height())
                         : tr("This frame cannot be read"));
      return true;
    }
    set_notice(QString());
    m_width = middle.width();
    m_height = middle.height();
    m_frames[1] = std::move(middle);
    const QSize size(m_width, m_height);
    // Neighbours only when they really are the frames next to this one: before the first
    // frame the server answers with the first frame itself.
    const auto neighbour = [&](int64_t at) {
      if (at < INT32_MIN || at > INT32_MAX)
        return QImage();
      bool waiting = false;
      const FrameCache::Node* node = frames(m_channel, int(at), waiting);
      m_waiting = m_waiting || waiting;
      if (!node || !FrameCache::Covers(*node, at))
        return QImage();
      return decode(*node, size, true, whole_limit);
    };
    m_frames[0] = neighbour(int64_t(mm) - 1);
    m_frames[2] = neighbour(next_mm);
    ++m_strip_builds;
  }
  m_crop_x = CropColumn(coord, m_span->first, m_span->second, m_width);
  compose();
  return true;
}

void ShowVideoChannel::compose()
{
  // One frame wide: the parts of the two frames the window overlaps, dark where none.
  QPixmap picture(m_width, m_height);
  picture.fill(Qt::black);
  {
    QPainter painter(&picture);
    for (int i = 0; i < int(m_frames.size()); ++i)
      if (!m_frames[size_t(i)].isNull())
        painter.drawImage(QPoint(i * m_width - m_crop_x, 0), m_frames[size_t(i)]);
  }
  m_picture = std::move(picture);
}

void ShowVideoChannel::paintEvent(QPaintEvent* event)
{
  if (!m_picture.isNull()) {
    QPainter painter(this);
    painter.drawPixmap(rect(),
                       m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  } else if (!m_notice.isEmpty()) {
    // A frame the tile would not show says why, where the picture would be.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_notice);
  }
  QWidget::paintEvent(event);
}

ShowChannelsVideo::ShowChannelsVideo(QWidget* parent) : QFrame(parent) {}

std::vector<ShowVideoChannel*> ShowChannelsVideo::tiles() const
{
  std::vector<ShowVideoChannel*> out;
  if (!layout())
    return out;
  for (int i = 0; i < layout()->count(); ++i)
    if (auto* tile = qobject_cast<ShowVideoChannel*>(layout()->itemAt(i)->widget()))
      out.push_back(tile);
  return out;
}

void ShowChannelsVideo::redrawChannels(const std::vector<uint64_t>& positions)
{
  auto* grid = qobject_cast<QGridLayout*>(layout());
  if (!grid)
    return;
  const int n = int(positions.size());
  if (n == 0) {
    utils::clear_layout(grid);
    m_count = 0;
    m_columns = 0;
    m_rows = 0;
    m_positions.clear();
    return;
  }
  const GridShape shape = ChooseGrid(n, width(), height());
  if (n == m_count && shape.columns == m_columns && shape.rows == m_rows &&
      positions == m_positions)
    return;
  m_count = n;
  m_columns = shape.columns;
  m_rows = shape.rows;
  m_positions = positions;
  utils::clear_layout(grid);
  for (int k = 0; k < n; ++k) {
    auto* tile = new ShowVideoChannel(this, positions[size_t(k)]);
    grid->addWidget(tile, k / shape.columns, k % shape.columns);
  }
}

void ShowChannelsVideo::Clear()
{
  for (ShowVideoChannel* tile : tiles()) {
    tile->blank();
    tile->update();
  }
  m_warned.clear();
}

void ShowChannelsVideo::Draw(int coord, std::shared_ptr<FrameCache> cache, FrameFetcher* fetcher)
{
  // Without a fetcher a frame the cache lacks is loaded now; with one it is asked for, and the
  // tile keeps what it shows until the frame is there (the fetcher's `arrived`).
  const FrameLookup frames = [&](uint64_t channel, int at,
                                 bool& waiting) -> const FrameCache::Node* {
    waiting = false;
    if (!fetcher)
      return cache->GetFrame(channel, at);
    if (const FrameCache::Node* node = cache->Find(channel, at))
      return node;
    if (const auto answer = fetcher->Answered(channel, at)) {
      if (!answer->failure.isEmpty())
        throw std::runtime_error(utils::to_utf8(answer->failure));
      return nullptr;
    }
    fetcher->Want(channel, at);
    waiting = true;
    return nullptr;
  };
  for (ShowVideoChannel* tile : tiles()) {
    // A tile whose frame cannot be had says why and the others still draw; each distinct
    // failure is warned of once, as the same one comes back at every cursor move.
    const auto fail_and_warn = [&](const std::exception& e) {
      tile->fail(utils::from_utf8(e.what()));
      if (m_warned.insert(e.what()).second)
        qWarning() << "ShowVideoDlg::SetCoord" << e.what();
    };
    const qint64 shown = tile->picture().cacheKey();
    bool changed = true;
    utils::guarded_with(fail_and_warn, [&] {
      bool waiting = false;
      const FrameCache::Node* frame = frames(tile->channel(), coord, waiting);
      if (waiting)
        changed = false;
      else if (frame && FrameCache::Covers(*frame, coord))
        changed = tile->assign(coord, *frame, frames);
      else
        tile->blank();
    });
    // A tile whose picture stayed is not painted again.
    if (changed || tile->picture().cacheKey() != shown)
      tile->update();
  }
}

}  // namespace show_video
