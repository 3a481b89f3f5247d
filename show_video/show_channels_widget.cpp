#include "show_video/show_channels_widget.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QDebug>
#include <QGridLayout>
#include <QImageReader>
#include <QPainter>

#include "widgets/clear_layout.h"

namespace show_video {
namespace {

// Decodes a frame into 32-bit RGB; a null image when it is undecodable or declares absurd
// dimensions (checked from the header, before any pixel is decoded).
QImage decode(const FrameCache::Node& frame)
{
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(frame.bytes.data()),
                                             int(frame.bytes.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() ||
      int64_t(size.width()) * size.height() > ShowVideoChannel::kMaxFramePixels)
    return {};
  QImage image;
  if (!reader.read(&image))
    return {};
  return image.convertToFormat(QImage::Format_RGB32);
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
  m_strip.reset();
  m_picture = QPixmap();
}

void ShowVideoChannel::assign(int coord, const FrameCache::Node& frame,
                              const std::shared_ptr<FrameCache>& cache)
{
  if (m_coord == coord)
    return;
  m_coord = coord;
  const bool inside = m_span && m_strip && m_span->first <= coord && coord <= m_span->second;
  if (!inside) {
    m_span = {frame.mm, frame.next_mm};
    const int32_t mm = frame.mm;
    const int32_t next_mm = frame.next_mm;
    // Decode before the cache is asked again: a later load may evict this frame.
    const QImage middle = decode(frame);
    if (middle.isNull()) {
      m_strip.reset();
      m_picture = QPixmap();
      return;
    }
    m_width = middle.width();
    m_height = middle.height();
    auto strip = std::make_unique<QImage>(3 * m_width, m_height, QImage::Format_RGB32);
    strip->fill(Qt::black);
    QPainter painter(strip.get());
    const QRect middle_rect(m_width, 0, m_width, m_height);
    painter.drawImage(middle_rect, middle);
    // Neighbours only when they really are the frames next to this one: before the first
    // frame the server answers with the first frame itself.
    if (mm > INT32_MIN) {
      if (const FrameCache::Node* prev = cache->GetFrame(m_channel, mm - 1);
          prev && FrameCache::Covers(*prev, int64_t(mm) - 1)) {
        const QImage image = decode(*prev);
        if (!image.isNull())
          painter.drawImage(QRect(0, 0, m_width, m_height), image);
      }
    }
    if (const FrameCache::Node* next = cache->GetFrame(m_channel, next_mm);
        next && FrameCache::Covers(*next, next_mm)) {
      const QImage image = decode(*next);
      if (!image.isNull())
        painter.drawImage(QRect(2 * m_width, 0, m_width, m_height), image);
    }
    painter.end();
    m_strip = std::move(strip);
    ++m_strip_builds;
  }
  m_crop_x = CropColumn(coord, m_span->first, m_span->second, m_width);
  m_picture = QPixmap::fromImage(m_strip->copy(m_crop_x, 0, m_width, m_height));
}

void ShowVideoChannel::paintEvent(QPaintEvent* event)
{
  if (!m_picture.isNull()) {
    QPainter painter(this);
    painter.drawPixmap(rect(),
                       m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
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

void ShowChannelsVideo::Draw(int coord, std::shared_ptr<FrameCache> cache)
{
  for (ShowVideoChannel* tile : tiles()) {
    try {
      const FrameCache::Node* frame = cache->GetFrame(tile->channel(), coord);
      if (frame && FrameCache::Covers(*frame, coord))
        tile->assign(coord, *frame, cache);
      else
        tile->blank();
    } catch (const std::exception& e) {
      tile->blank();
      if (m_warned.insert(e.what()).second)
        qWarning() << "ShowVideoDlg::SetCoord" << e.what();
    }
    tile->update();
  }
}

}  // namespace show_video
