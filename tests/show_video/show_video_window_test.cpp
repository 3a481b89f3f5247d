#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "utils/dialogs.h"
#include "data_server/video_frames.h"
#include "show_video/channel_select_widget.h"
#include "show_video/frame_cache.h"
#include "show_video/frame_fetcher.h"
#include "show_video/show_channels_widget.h"
#include "show_video/show_video_dlg.h"
#include "video_fixture.h"
#include "support/patience.h"
#include "support/tcp_relay.h"
#include "support/wait_until.h"

namespace {

using show_video::ChooseGrid;
using show_video::CropColumn;
using show_video::FrameCache;
using show_video::ShowChannelsVideo;
using show_video::ShowVideoChannel;
using show_video::ShowVideoDlg;

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

TEST(VideoDecoding, QtHasItsJpegPlugin)
{
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("jpeg"));
}

TEST(VideoGrid, ChoosesTheCellsClosestToFourByThree)
{
  struct Case
  {
    int count, width, height, columns, rows;
  };
  const Case cases[] = {
      {0, 400, 300, 0, 0}, {1, 400, 300, 1, 1}, {2, 400, 300, 2, 1}, {4, 800, 300, 3, 2},
      {4, 400, 300, 2, 2}, {3, 400, 300, 2, 2}, {1, 0, 0, 1, 1},     {2, 800, 300, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} tiles in {}x{}", c.count, c.width, c.height));
    const auto shape = ChooseGrid(c.count, c.width, c.height);
    EXPECT_EQ(shape.columns, c.columns);
    EXPECT_EQ(shape.rows, c.rows);
  }
}

TEST(VideoGrid, CropColumnIsExactAndBounded)
{
  struct Case
  {
    int64_t coord, mm, next_mm;
    int width, x;
  };
  const Case cases[] = {
      {1100, 1000, 1400, 640, 480},
      {1000, 1000, 1400, 640, 320},
      {1400, 1000, 1400, 640, 960},  // at next_mm: w / 2 + w
      // Far along the track every millimetre still counts (single floats lose them).
      {500'000'001, 500'000'000, 500'000'640, 640, 321},
      {1000, 1000, 1000, 640, 640},  // a frame without length shows whole
      {1000, 1000, 900, 640, 640},
      {5000, 1000, 1400, 640, 1280},  // outside: clamped to the strip
      {-5000, 1000, 1400, 640, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("coord {} in [{}, {})", c.coord, c.mm, c.next_mm));
    EXPECT_EQ(CropColumn(c.coord, c.mm, c.next_mm, c.width), c.x);
  }
}

// The frame index (mod 27) a picture shows at a column, read from its colour band; -1 where the
// column shows no frame (the strip's dark fill).
int BandAt(const QImage& picture, int column)
{
  const int band_row = picture.height() - data_server::kFrameBandHeight / 2;
  const QColor body = picture.pixelColor(column, picture.height() / 2);
  if (body.red() < 20 && body.green() < 20 && body.blue() < 20)
    return -1;
  const QColor band = picture.pixelColor(column, band_row);
  return data_server::FrameIndexOfBand(band.red(), band.green(), band.blue());
}

// A tile of 400 x 300 pixels in a window of its own, shown (wait for its exposure before drawing).
struct ShownTile
{
  ShownTile()
  {
    holder.resize(420, 330);
    tile = new ShowVideoChannel(&holder, 0);
    tile->setGeometry(10, 10, 400, 300);
    holder.show();
  }

  QWidget holder;
  ShowVideoChannel* tile = nullptr;  // owned by `holder`
};

struct Span
{
  int mm, next_mm;
  int index;
};

std::vector<video_test::Passport> Recordings()
{
  return {{"one.xml", 1, 0, 100'000},
          {"four.xml", 4, 20'000, 200'000},
          {"late.xml", 2, 50'000, 150'000},
          {"many.xml", 2002, 0, 100'000}};
}

class VideoWindowTest : public video_test::CatalogueTest<Recordings>
{
protected:
  void SetUp() override
  {
    dialogs.critical = [this](QWidget*, const QString& title, const QString& text) {
      boxes.push_back(title + "|" + text);
    };
  }

  // Shows `window` on `data` with the `checked` channels, at 800×400; true once it is exposed.
  static bool ShowOn(ShowVideoDlg& window, Data* data, const QStringList& checked)
  {
    window.restoreCheckedChannels(checked);
    window.SetData(data);
    window.resize(800, 400);
    window.show();
    return QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs) && Opened(window);
  }

  // The channel list asked on showing has come (or failed).
  static bool Opened(const ShowVideoDlg& window)
  {
    return test_support::WaitUntil([&window] { return !window.opening(); });
  }

  // The frames of a channel from the start of a recording, as the server lists them.
  static std::vector<Span> Frames(Data& data, int from, int count)
  {
    std::vector<Span> out;
    data.GetFrames(0, from, std::nullopt, count, [&](int mm, int next_mm, const void*, size_t) {
      out.push_back({mm, next_mm, int(out.size())});
      return true;
    });
    return out;
  }

  // A grid frame of the form's make-up, sized, with tiles for `positions`.
  static std::unique_ptr<ShowChannelsVideo> Grid(const std::vector<uint64_t>& positions, QSize size)
  {
    auto grid = std::make_unique<ShowChannelsVideo>(nullptr);
    auto* layout = new QGridLayout(grid.get());
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    grid->resize(size);
    grid->redrawChannels(positions);
    return grid;
  }

  // Lets the frames the window asked for arrive and be drawn.
  static void Settle(const ShowVideoDlg& window)
  {
    ASSERT_TRUE(test_support::WaitUntil([&] { return !window.fetching(); }));
  }

  std::vector<QString> boxes;
  utils::Dialogs dialogs;
};

TEST_F(VideoWindowTest, GridPlacesTilesRowByRowAndKeepsThemWhileTheShapeHolds)
{
  auto grid = Grid({0, 1, 2, 3}, QSize(800, 300));
  auto* layout = qobject_cast<QGridLayout*>(grid->layout());
  ASSERT_EQ(grid->tiles().size(), 4u);
  EXPECT_EQ(grid->shape().columns, 3);
  EXPECT_EQ(grid->shape().rows, 2);
  int row = -1, column = -1, rs = 0, cs = 0;
  layout->getItemPosition(3, &row, &column, &rs, &cs);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 0);
  const auto before = grid->tiles();
  grid->resize(810, 305);
  grid->redrawChannels({0, 1, 2, 3});
  EXPECT_EQ(grid->tiles(), before) << "same shape, same tiles";
  // Same count and shape but other channels: rebuilt on the new channels.
  grid->redrawChannels({0, 1, 2, 4});
  ASSERT_EQ(grid->tiles().size(), 4u);
  EXPECT_EQ(grid->tiles()[3]->channel(), 4u);
  grid->redrawChannels({});
  EXPECT_TRUE(grid->tiles().empty());
  EXPECT_EQ(layout->count(), 0);
}

TEST_F(VideoWindowTest, TileShowsTheFrameOfTheCoordinateSlidingIntoItsNeighbours)
{
  auto data = catalogue().Open("four.xml");
  const std::vector<Span> frames = Frames(*data, 20'000, 4);
  ASSERT_EQ(frames.size(), 4u);
  auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
  cache->SetData(data.get());
  auto grid = Grid({0}, QSize(400, 300));
  ShowVideoChannel* tile = grid->tiles().at(0);
  const Span& f = frames[1];  // has a neighbour on each side
  const int w = kFrameWidth;

  struct Case
  {
    const char* what;
    int coord;
    int left_index;   // band at picture column 2 (-1: dark)
    int right_index;  // band at the last column
  };
  const int quarter = f.mm + (f.next_mm - f.mm) / 4;
  const int three_quarters = f.mm + (f.next_mm - f.mm) * 3 / 4;
  const Case cases[] = {
      {"frame start: half previous, half current", f.mm, 0, 1},
      {"a quarter in", quarter, 0, 1},
      {"three quarters in", three_quarters, 1, 2},
      {"at next_mm: half current, half next", f.next_mm, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grid->Draw(c.coord, cache);
    const QImage picture = tile->picture().toImage();
    ASSERT_EQ(picture.width(), w);
    EXPECT_EQ(BandAt(picture, 2), c.left_index);
    EXPECT_EQ(BandAt(picture, w - 3), c.right_index);
    EXPECT_EQ(tile->span()->first, f.mm);
    // The boundary between the middle frame and the next lies where the crop puts it.
    const int x = CropColumn(c.coord, f.mm, f.next_mm, w);
    const int boundary = 2 * w - x;
    if (boundary > 4 && boundary < w - 4) {
      EXPECT_EQ(BandAt(picture, boundary - 4), 1);
      EXPECT_EQ(BandAt(picture, boundary + 3), 2);
    }
  }
  EXPECT_EQ(tile->strip_builds(), 1) << "within the span, and at next_mm, only crops";
  // Crossing into the next frame rebuilds around it.
  grid->Draw(f.next_mm + 1, cache);
  EXPECT_EQ(tile->strip_builds(), 2);
  EXPECT_EQ(tile->span()->first, frames[2].mm);
  EXPECT_EQ(BandAt(tile->picture().toImage(), w / 2), 2);
}

TEST_F(VideoWindowTest, RecordingStartShowsNoFalseNeighbour)
{
  auto data = catalogue().Open("four.xml");
  auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
  cache->SetData(data.get());
  auto grid = Grid({0}, QSize(400, 300));
  ShowVideoChannel* tile = grid->tiles().at(0);
  grid->Draw(20'000, cache);
  const QImage picture = tile->picture().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(BandAt(picture, 2), -1) << "nothing comes before the first frame";
  EXPECT_EQ(BandAt(picture, kFrameWidth - 3), 0);
  // Before the recording the server answers with the first frame, which does not cover it.
  grid->Draw(10'000, cache);
  EXPECT_TRUE(tile->picture().isNull());
  EXPECT_FALSE(tile->span());
}

TEST_F(VideoWindowTest, FailingChannelLeavesTheOthersCurrent)
{
  auto data = catalogue().Open("four.xml");
  const std::vector<Span> frames = Frames(*data, 20'000, 6);
  auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
  cache->SetData(data.get());
  auto grid = Grid({0, 1}, QSize(400, 300));
  grid->Draw(frames[1].mm, cache);
  catalogue().server().control().FailNext("GetVideoFrames", 1, grpc::StatusCode::INTERNAL,
                                          "camera lost");
  const int coord = frames[4].mm + 1;
  grid->Draw(coord, cache);
  const auto tiles = grid->tiles();
  EXPECT_FALSE(tiles[0]->coord()) << "the failing tile is blanked";
  EXPECT_TRUE(tiles[0]->picture().isNull());
  EXPECT_EQ(tiles[0]->notice().toStdString(),
            "No frame from the server: Failed to get video frames: 13: camera lost");
  EXPECT_EQ(tiles[1]->coord(), coord) << "the next tile still draws";
  EXPECT_EQ(tiles[1]->span()->first, frames[4].mm);
}

QtMessageHandler g_previous_handler = nullptr;
QStringList* g_warnings = nullptr;

void CollectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
  if (type == QtWarningMsg && g_warnings && text.contains("ShowVideoDlg::SetCoord"))
    g_warnings->append(text);
  else if (g_previous_handler)
    g_previous_handler(type, context, text);
}

TEST_F(VideoWindowTest, EachDistinctFailureIsWarnedOnce)
{
  auto data = catalogue().Open("four.xml");
  auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
  cache->SetData(data.get());
  auto grid = Grid({0, 1}, QSize(400, 300));
  QStringList warnings;
  g_warnings = &warnings;
  g_previous_handler = qInstallMessageHandler(CollectWarnings);
  auto& control = catalogue().server().control();
  control.FailNext("GetVideoFrames", 2, grpc::StatusCode::INTERNAL, "camera lost");
  grid->Draw(30'000, cache);  // both tiles fail with the same text
  control.FailNext("GetVideoFrames", 1, grpc::StatusCode::INTERNAL, "camera lost");
  grid->Draw(40'000, cache);
  control.FailNext("GetVideoFrames", 1, grpc::StatusCode::INTERNAL, "lens fogged");
  grid->Draw(50'000, cache);
  qInstallMessageHandler(g_previous_handler);
  g_warnings = nullptr;
  ASSERT_EQ(warnings.size(), 2) << warnings.join("\n").toStdString();
  EXPECT_TRUE(warnings[0].contains("camera lost"));
  EXPECT_TRUE(warnings[1].contains("lens fogged"));
  EXPECT_EQ(grid->tiles()[1]->coord(), 50'000);
}

// A frame as the server might send it, for one tile with an empty cache beside it.
QImage ShowBytes(const QByteArray& bytes, int coord = 1300)
{
  auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
  FrameCache::Node node;
  node.mm = 1000;
  node.next_mm = 1600;
  node.bytes.assign(bytes.begin(), bytes.end());
  ShowVideoChannel tile(nullptr, 0);
  tile.assign(coord, node, cache);
  return tile.picture().toImage();
}

TEST(VideoTile, FramesThatCannotBeShownLeaveItBlank)
{
  EXPECT_TRUE(ShowBytes("not an image at all").isNull());
  // A header declaring 100000 x 100000 pixels is refused before any decoding.
  const QByteArray huge("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00"
                        "\x01\x86\xa0\x00\x01\x86\xa0\x08\x02\x00\x00\x00\x27\x30\x9c\x9f\x00"
                        "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
                        45);
  EXPECT_TRUE(ShowBytes(huge).isNull());
  // A palette picture shows, and the thirds without neighbours are dark, not garbage.
  QImage palette(40, 30, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(250, 10, 10), qRgb(10, 250, 10)});
  palette.fill(1);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(palette.save(&buffer, "PNG"));
  const QImage shown = ShowBytes(png);
  ASSERT_EQ(shown.size(), QSize(40, 30));
  // Coordinate 1300 of [1000, 1600): the crop starts at 20 + 20 = 40, the middle frame whole.
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(10, 250, 10));
  EXPECT_EQ(shown.pixelColor(35, 25), QColor(10, 250, 10));
  const QImage at_start = ShowBytes(png, 1000);  // crop at 20: the left half is the dark third
  EXPECT_EQ(at_start.pixelColor(5, 5), QColor(0, 0, 0));
  EXPECT_EQ(at_start.pixelColor(35, 5), QColor(10, 250, 10));
}

QByteArray Encoded(const QImage& image, const char* format)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

uint32_t Crc32(const QByteArray& bytes)
{
  uint32_t crc = 0xffffffffu;
  for (const char byte : bytes) {
    crc ^= uint8_t(byte);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void AppendBigEndian(QByteArray& bytes, uint32_t value)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.append(char((value >> shift) & 0xff));
}

void AppendChunk(QByteArray& png, const QByteArray& type_and_data)
{
  AppendBigEndian(png, uint32_t(type_and_data.size() - 4));
  png.append(type_and_data);
  AppendBigEndian(png, Crc32(type_and_data));
}

// A PNG that declares a size and holds no pixels: a header, an empty data chunk, the end.
QByteArray PngHeader(uint32_t width, uint32_t height)
{
  QByteArray header("IHDR");
  AppendBigEndian(header, width);
  AppendBigEndian(header, height);
  header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, header);
  AppendChunk(png, "IDAT");
  AppendChunk(png, "IEND");
  return png;
}

// The declared size is read before any pixel: a frame of more pixels than a tile may hold (the
// 12000 x 12000 PNG of a few hundred kilobytes that took minutes and gigabytes) is refused at
// once.
TEST(VideoTile, FramesDeclaringTooManyPixelsAreRefusedBeforeDecoding)
{
  for (const QSize size :
       {QSize(12000, 12000), QSize(16384, 16384), QSize(4097, 4096), QSize(1000, 16778)}) {
    SCOPED_TRACE(fmt::format("{} x {}", size.width(), size.height()));
    QByteArray header = PngHeader(uint32_t(size.width()), uint32_t(size.height()));
    QBuffer buffer(&header);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&buffer).size(), size) << "the header reads";
    EXPECT_GT(int64_t(size.width()) * size.height(), ShowVideoChannel::kMaxFramePixels);
    EXPECT_TRUE(ShowBytes(header).isNull());
  }
}

// A tile that shows no picture for its frame says why in its middle, and forgets it with the
// next frame it shows or when blanked.
TEST(VideoTile, AFrameItWillNotShowIsExplainedInTheTile)
{
  struct Case
  {
    QByteArray bytes;
    const char* notice;
  };
  const Case cases[] = {
      {PngHeader(12000, 12000),
       "This frame declares 12000 x 12000 pixels, more than a video tile shows"},
      {PngHeader(4097, 4096),
       "This frame declares 4097 x 4096 pixels, more than a video tile shows"},
      // A PNG decodes every pixel whatever size is asked for: more than the screen has is
      // refused too, though a JPEG of that size shrinks while it decodes.
      {PngHeader(4096, 4096),
       "This frame declares 4096 x 4096 pixels, more than a video tile shows"},
      {QByteArray("not an image at all"), "This frame cannot be read"},
  };
  QImage good(40, 30, QImage::Format_RGB32);
  good.fill(QColor(20, 200, 20));
  const QByteArray good_png = Encoded(good, "PNG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    ShownTile on_screen;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&on_screen.holder, test_support::kPatienceMs));
    ShowVideoChannel* tile = on_screen.tile;
    const QImage empty = tile->grab().toImage();
    auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
    FrameCache::Node node;
    node.mm = 1000;
    node.next_mm = 1600;
    node.bytes.assign(c.bytes.begin(), c.bytes.end());
    tile->assign(1300, node, cache);
    EXPECT_TRUE(tile->picture().isNull());
    EXPECT_EQ(tile->notice(), QString::fromUtf8(c.notice));
    EXPECT_NE(tile->grab().toImage(), empty) << "the tile draws nothing";

    node.mm = 2000;
    node.next_mm = 2600;
    node.bytes.assign(good_png.begin(), good_png.end());
    tile->assign(2300, node, cache);
    EXPECT_FALSE(tile->picture().isNull());
    EXPECT_TRUE(tile->notice().isEmpty());
    node.bytes.assign(c.bytes.begin(), c.bytes.end());
    node.mm = 3000;
    node.next_mm = 3600;
    tile->assign(3300, node, cache);
    tile->blank();
    EXPECT_TRUE(tile->notice().isEmpty());
  }
}

// A frame larger than the tile is decoded at the tile's size (while shown) or the screen's
// (before): the tile never holds more pixels than it can show. A tile that is resized decodes
// again at its new size.
TEST_F(VideoWindowTest, LargeFramesAreDecodedAtTheSizeTheTileShows)
{
  const auto picture = [](QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image;
  };
  // A JPEG shrinks while it decodes, whatever its size; a PNG (decoded whole) may hold no more
  // pixels than the screen.
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const QSize jpeg_size(1600, 1200);
  const QSize png_size(screen.width() * 4 / 5, screen.height() * 4 / 5);
  ASSERT_GT(png_size.width(), 400);
  ASSERT_GT(png_size.height(), 300);
  const QByteArray jpeg = Encoded(picture(jpeg_size), "JPEG");
  const QByteArray png = Encoded(picture(png_size), "PNG");
  for (const auto& [bytes, natural] : {std::pair{&jpeg, jpeg_size}, std::pair{&png, png_size}}) {
    // Not shown: at most the screen.
    const QImage hidden = ShowBytes(*bytes);
    ASSERT_FALSE(hidden.isNull());
    EXPECT_EQ(hidden.size(), natural.boundedTo(screen));

    ShownTile on_screen;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&on_screen.holder, test_support::kPatienceMs));
    ShowVideoChannel* tile = on_screen.tile;
    auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
    FrameCache::Node node;
    node.mm = 1000;
    node.next_mm = 1600;
    node.bytes.assign(bytes->begin(), bytes->end());
    tile->assign(1300, node, cache);
    const QSize shown = tile->decode_bound();
    EXPECT_EQ(shown, QSize(400, 300) * tile->devicePixelRatio());
    EXPECT_EQ(tile->picture().size(), shown);
    EXPECT_NEAR(tile->picture().toImage().pixelColor(shown.width() / 2, shown.height() / 2).red(),
                200, 8);
    EXPECT_EQ(tile->strip_builds(), 1);
    // Resized: decoded again at the new size, at the same coordinate.
    tile->setGeometry(10, 10, 200, 150);
    tile->assign(1300, node, cache);
    EXPECT_EQ(tile->strip_builds(), 2);
    EXPECT_EQ(tile->picture().size(), QSize(200, 150) * tile->devicePixelRatio());
    // A move inside the frame only crops.
    tile->assign(1310, node, cache);
    EXPECT_EQ(tile->strip_builds(), 2);
  }
}

TEST_F(VideoWindowTest, WindowOpensTheVideoOnShowingAndFollowsTheCursor)
{
  auto data = catalogue().Open("four.xml");
  const std::vector<Span> frames = Frames(*data, 20'000, 3);
  ShowVideoDlg window(nullptr, dialogs);
  window.restoreCheckedChannels({"1", "3"});
  window.SetData(data.get());
  window.SetCoord(frames[1].mm);
  EXPECT_FALSE(window.cache()) << "opened on showing";
  window.resize(800, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  ASSERT_TRUE(window.cache());
  const auto boxes_ = window.channelSelect()->findChildren<QCheckBox*>();
  ASSERT_EQ(window.channelSelect()->layout()->count(), 4);
  EXPECT_EQ(window.channelSelect()->getCheckChannels(), (std::vector<uint64_t>{1, 3}));
  // The first cursor move draws every tile.
  window.SetCoord(frames[1].mm + 10);
  Settle(window);
  auto tiles = window.channelsVideo()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0]->channel(), 1u);
  EXPECT_EQ(tiles[1]->channel(), 3u);
  for (ShowVideoChannel* tile : tiles)
    EXPECT_EQ(tile->coord(), frames[1].mm + 10);
  // Ticking a box rebuilds and redraws.
  auto* box0 = qobject_cast<QCheckBox*>(window.channelSelect()->layout()->itemAt(0)->widget());
  ASSERT_NE(box0, nullptr);
  box0->setChecked(true);
  EXPECT_EQ(window.checkedChannels(), (std::vector<uint64_t>{0, 1, 3}));
  Settle(window);
  tiles = window.channelsVideo()->tiles();
  ASSERT_EQ(tiles.size(), 3u);
  for (ShowVideoChannel* tile : tiles)
    EXPECT_EQ(tile->coord(), frames[1].mm + 10);
  EXPECT_EQ(window.saveCheckedChannels(), QStringList({"0", "1", "3"}));
  // A new recording: boxes gone, tiles blank, ticks kept.
  window.SetData(nullptr);
  EXPECT_FALSE(window.cache());
  EXPECT_EQ(window.channelSelect()->layout()->count(), 0);
  for (ShowVideoChannel* tile : window.channelsVideo()->tiles())
    EXPECT_FALSE(tile->coord());
  EXPECT_EQ(window.checkedChannels(), (std::vector<uint64_t>{0, 1, 3}));
}

// A hidden window asks for no frame and draws nothing while the cursor moves; shown again, it
// draws where the cursor went. A move that leaves the window over the strip where it was keeps
// the tile's picture.
TEST_F(VideoWindowTest, AHiddenWindowOnlyKeepsTheCoordinate)
{
  auto data = catalogue().Open("four.xml");
  const std::vector<Span> frames = Frames(*data, 20'000, 3);
  ShowVideoDlg window(nullptr, dialogs);
  ASSERT_TRUE(ShowOn(window, data.get(), {"1"}));
  window.SetCoord(frames[1].mm + 10);
  auto tiles = window.channelsVideo()->tiles();
  Settle(window);
  ASSERT_EQ(tiles.size(), 1u);
  ShowVideoChannel* tile = tiles[0];
  ASSERT_FALSE(tile->picture().isNull());
  const qint64 picture = tile->picture().cacheKey();
  const int crop = tile->crop_x();
  // The same crop column a millimetre on (a frame spans far more millimetres than the tile
  // has columns): the picture stays; the coordinate is the new one.
  int same_column = frames[1].mm + 10;
  while (same_column + 1 < frames[1].next_mm &&
         show_video::CropColumn(same_column + 1, frames[1].mm, frames[1].next_mm,
                                tile->picture().width()) == crop)
    ++same_column;
  ASSERT_GT(same_column, frames[1].mm + 10) << "every millimetre moves the crop";
  window.SetCoord(same_column);
  Settle(window);
  EXPECT_EQ(tile->coord(), same_column);
  EXPECT_EQ(tile->crop_x(), crop);
  EXPECT_EQ(tile->picture().cacheKey(), picture);
  window.SetCoord(frames[1].next_mm - 1);
  Settle(window);
  EXPECT_NE(tile->crop_x(), crop);
  EXPECT_NE(tile->picture().cacheKey(), picture);

  window.hide();
  const int64_t requests = catalogue().FrameRequests();
  const int builds = tile->strip_builds();
  window.SetCoord(frames[2].mm + 10);
  window.SetCoord(frames[0].mm + 10);
  EXPECT_EQ(catalogue().FrameRequests(), requests);
  EXPECT_EQ(tile->strip_builds(), builds);
  EXPECT_EQ(tile->coord(), frames[1].next_mm - 1);

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  tiles = window.channelsVideo()->tiles();
  Settle(window);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0]->coord(), frames[0].mm + 10);
  EXPECT_EQ(tiles[0]->span(), std::make_pair(frames[0].mm, frames[0].next_mm));
  EXPECT_FALSE(tiles[0]->picture().isNull());
}

TEST_F(VideoWindowTest, CoordinateZeroDraws)
{
  auto data = catalogue().Open("one.xml");
  ShowVideoDlg window(nullptr, dialogs);
  window.restoreCheckedChannels({"0"});
  window.SetData(data.get());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  window.SetCoord(0);
  Settle(window);
  const auto tiles = window.channelsVideo()->tiles();
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0]->coord(), 0);
  EXPECT_FALSE(tiles[0]->picture().isNull());
}

// Positions stored in the settings are taken once each, and only those the recording has get a
// tile: a thousand copies of a position and a thousand positions of cameras the recording does
// not have cost nothing per cursor move.
TEST_F(VideoWindowTest, OnlyDistinctChannelsTheRecordingHasGetTiles)
{
  auto data = catalogue().Open("one.xml");
  ShowVideoDlg window(nullptr, dialogs);
  QStringList stored;
  for (int i = 0; i < 1000; ++i)
    stored << QStringLiteral("1") << QString::number(1000 - i);
  window.restoreCheckedChannels(stored);
  EXPECT_EQ(window.checkedChannels().size(), 1000u) << "each position once";
  EXPECT_EQ(window.checkedChannels().front(), 1u);
  window.SetData(data.get());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  const int64_t before = catalogue().FrameRequests();
  window.SetCoord(1000);
  window.SetCoord(1100);
  EXPECT_TRUE(window.channelsVideo()->tiles().empty()) << "the server has only channel 0";
  EXPECT_EQ(catalogue().FrameRequests(), before);
  // Ticking the box of the one channel shows it; the ticks become the boxes ticked.
  auto* box0 = qobject_cast<QCheckBox*>(window.channelSelect()->layout()->itemAt(0)->widget());
  ASSERT_NE(box0, nullptr);
  box0->setChecked(true);
  const auto tiles = window.channelsVideo()->tiles();
  Settle(window);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0]->channel(), 0u);
  EXPECT_EQ(tiles[0]->coord(), 1100);
  EXPECT_EQ(window.saveCheckedChannels(), QStringList({"0"}));
}

// A window left open while another recording is opened shows that recording's boxes and, from
// the next cursor move, its pictures, without being hidden and shown again.
TEST_F(VideoWindowTest, VisibleWindowFollowsANewRecordingAtOnce)
{
  auto one = catalogue().Open("one.xml");
  auto four = catalogue().Open("four.xml");
  const std::vector<Span> frames = Frames(*four, 20'000, 2);
  ShowVideoDlg window(nullptr, dialogs);
  ASSERT_TRUE(ShowOn(window, one.get(), {"0", "3"}));
  EXPECT_EQ(window.channelSelect()->layout()->count(), 1);
  window.SetCoord(1000);
  ASSERT_EQ(window.channelsVideo()->tiles().size(), 1u);

  window.SetData(four.get());
  EXPECT_TRUE(window.opening()) << "asked at once";
  ASSERT_TRUE(Opened(window));
  ASSERT_TRUE(window.cache());
  EXPECT_EQ(window.channelSelect()->layout()->count(), 4);
  EXPECT_EQ(window.channelSelect()->getCheckChannels(), (std::vector<uint64_t>{0, 3}));
  window.SetCoord(frames[1].mm + 10);
  const auto tiles = window.channelsVideo()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  Settle(window);
  for (ShowVideoChannel* tile : tiles) {
    EXPECT_EQ(tile->coord(), frames[1].mm + 10);
    EXPECT_FALSE(tile->picture().isNull());
  }
  // Its channel list failing: the error box, and the window hides.
  catalogue().server().control().FailNext("GetVideoChannelsDesc", 1, grpc::StatusCode::INTERNAL,
                                          "no cameras");
  window.SetData(one.get());
  ASSERT_TRUE(Opened(window));
  QApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].contains("no cameras")) << boxes[0].toStdString();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.cache());
  // Hidden, a new recording waits for the next showing.
  window.SetData(four.get());
  EXPECT_FALSE(window.cache());
}

// The error text comes from the server: the default box shows it as text.
TEST_F(VideoWindowTest, ErrorBoxShowsTheServerTextAsText)
{
  std::vector<std::pair<Qt::TextFormat, QString>> shown;
  utils::Dialogs plain;
  // Told from the answer's handler: opened, never run in an event loop of its own.
  plain.exec = [&](QDialog*) {
    ADD_FAILURE() << "a box run with exec";
    return int(QMessageBox::Ok);
  };
  plain.open = [&](QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    EXPECT_NE(box, nullptr);
    if (box)
      shown.emplace_back(box->textFormat(), box->text());
    dialog->open();
    dialog->close();
  };
  auto data = catalogue().Open("late.xml");
  ShowVideoDlg window(nullptr, plain);
  window.SetData(data.get());
  const QString hostile = QStringLiteral("<img src=\"/nonexistent/x.png\"><b>no</b> cameras");
  catalogue().server().control().FailNext("GetVideoChannelsDesc", 1, grpc::StatusCode::INTERNAL,
                                          hostile.toStdString());
  window.show();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  QApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, Qt::PlainText);
  EXPECT_TRUE(shown[0].second.contains(hostile)) << shown[0].second.toStdString();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(VideoWindowTest, FailingChannelListShowsErrorAndHides)
{
  auto data = catalogue().Open("late.xml");
  ShowVideoDlg window(nullptr, dialogs);
  window.SetData(data.get());
  catalogue().server().control().FailNext("GetVideoChannelsDesc", 1, grpc::StatusCode::INTERNAL,
                                          "no cameras");
  window.show();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  QApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith("Error|")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains("no cameras")) << boxes[0].toStdString();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.cache());
  // Showing again tries again.
  window.show();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.cache());
  EXPECT_EQ(boxes.size(), 1u);
}

// The window does not wait for the server: while a frame's call is held, events run (here the
// one that lets the call go); the frame is drawn when it came. A stream that fails says so in
// its tile.
TEST_F(VideoWindowTest, FramesAreWaitedForWithoutHoldingTheWindow)
{
  auto data = catalogue().Open("four.xml");
  // The client gives up only after the test would have: the call ends when the test lets it.
  quorvex_data_lib::Deadlines deadlines;
  deadlines.block = test_support::kPatience;
  data->set_deadlines(deadlines);
  const std::vector<Span> frames = Frames(*data, 20'000, 3);
  ShowVideoDlg window(nullptr, dialogs);
  ASSERT_TRUE(ShowOn(window, data.get(), {"0"}));
  auto& control = catalogue().server().control();
  control.HoldCalls(true, "GetVideoFrames");
  // Posted before the cursor moves, and again until the server holds the frame's call: then it
  // notes whether the window still waits for it, and lets it go.
  std::optional<bool> waiting_while_held;
  std::function<void()> posted = [&] {
    if (control.HeldCalls() == 0) {
      QMetaObject::invokeMethod(&window, posted, Qt::QueuedConnection);
      return;
    }
    waiting_while_held = window.fetching();
    control.HoldCalls(false);
  };
  QMetaObject::invokeMethod(&window, posted, Qt::QueuedConnection);
  window.SetCoord(frames[1].mm + 10);
  ShowVideoChannel* tile = window.channelsVideo()->tiles().at(0);
  ASSERT_TRUE(test_support::WaitUntil([&] { return waiting_while_held.has_value(); }));
  EXPECT_TRUE(*waiting_while_held) << "the event ran only after the window gave the call up";
  Settle(window);
  EXPECT_EQ(tile->coord(), frames[1].mm + 10);
  EXPECT_FALSE(tile->picture().isNull());
  EXPECT_TRUE(tile->notice().isEmpty());

  control.FailNext("GetVideoFrames", 1, grpc::StatusCode::INTERNAL, "camera lost");
  testing::internal::CaptureStderr();
  window.SetCoord(frames[2].next_mm + 10);
  Settle(window);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(tile->picture().isNull());
  EXPECT_EQ(tile->notice().toStdString(),
            "No frame from the server: Failed to get video frames: 13: camera lost");
}

// A window closed, or its recording gone, while a frame's call is held: the call is given up,
// and its answer, when the server sends it after all, is dropped.
TEST_F(VideoWindowTest, AnAnswerAfterTheWindowIsGoneIsDropped)
{
  auto& control = catalogue().server().control();
  for (const bool close_window : {true, false}) {
    SCOPED_TRACE(close_window ? "window closed" : "recording gone");
    auto data = catalogue().Open("four.xml");
    quorvex_data_lib::Deadlines deadlines;
    deadlines.block = test_support::kPatience;
    data->set_deadlines(deadlines);
    auto window = std::make_unique<ShowVideoDlg>(nullptr, dialogs);
    window->restoreCheckedChannels({"0", "1"});
    window->SetData(data.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test_support::kPatienceMs));
    const int64_t before = catalogue().FrameRequests();
    control.HoldCalls(true, "GetVideoFrames");
    window->SetCoord(30'000);
    ASSERT_TRUE(test_support::WaitUntil([&] { return control.HeldCalls() == 1; }));
    EXPECT_TRUE(window->fetching());
    if (close_window) {
      window.reset();
    } else {
      window->SetData(nullptr);
      EXPECT_FALSE(window->fetching());
      data.reset();
    }
    control.HoldCalls(false);
    ASSERT_TRUE(test_support::WaitUntil([&] { return control.HeldCalls() == 0; }));
    QApplication::processEvents();
    EXPECT_EQ(catalogue().FrameRequests(), before + 1) << "nothing more was asked";
    if (window) {
      for (ShowVideoChannel* tile : window->channelsVideo()->tiles())
        EXPECT_FALSE(tile->coord());
    }
  }
}

// Closing while a frame's stream still waits for its connection (a host that took the
// connection back and never speaks, after an outage): the stream is cancelled without waiting
// for it to start, so the close ends while the channel still connects, long before the channel's
// own connect deadline would end the attempt and close the connection.
TEST_F(VideoWindowTest, ClosingWhileAFramesStreamStillConnectsEndsAtOnce)
{
  test_support::TcpRelay relay(catalogue().server().port());
  quorvex_data_lib::Deadlines deadlines;
  deadlines.block = test_support::kPatience;  // the stream never ends by its deadline here
  quorvex_data_lib::QuorvexData client(catalogue().server().passport("four.xml"), relay.host(),
                                       relay.port(), deadlines);
  relay.Cut();
  auto fetcher = std::make_unique<show_video::FrameFetcher>(
      [&client](uint64_t channel, int coord) {
        return client.video_call(channel, coord, std::nullopt, 1);
      },
      std::make_shared<FrameCache>(1 << 20));
  // A frame asked before the channel saw its connection go fails at once; the next one connects.
  // The channel may connect again on its own while such a frame fails (the silent connection
  // then comes before any frame waits on it): frames are asked until one waits on it.
  testing::internal::CaptureStderr();
  for (int coord = 30'000; !(relay.Silent() > 0 && fetcher->Outstanding() == 1) && coord < 30'010;
       ++coord) {
    fetcher->Want(0, coord);
    ASSERT_TRUE(
        test_support::WaitUntil([&] { return relay.Silent() > 0 || fetcher->Outstanding() == 0; }));
  }
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(relay.Silent(), 1u);
  ASSERT_EQ(fetcher->Outstanding(), 1);

  // The close ends while the channel still connects. Had it waited for the stream to start, the
  // channel would have given the connection up first, closing it (at its connect deadline).
  fetcher.reset();
  EXPECT_FALSE(relay.ClosedByClient(0)) << "the close waited until the channel gave up";
}

// A recording of two thousand cameras: each box keeps its name, and the window still fits the
// screen, the row scrolling sideways.
TEST_F(VideoWindowTest, ManyCamerasKeepTheirNamesAndTheWindowFitsTheScreen)
{
  auto data = catalogue().Open("many.xml");
  ShowVideoDlg window(nullptr, dialogs);
  window.SetData(data.get());
  window.resize(800, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window.opening(); }));
  const auto boxes_ = window.channelSelect()->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes_.size(), 2002);
  const QSize screen = window.screen()->availableGeometry().size();
  EXPECT_LE(window.minimumSizeHint().width(), screen.width());
  EXPECT_LE(window.minimumSizeHint().height(), screen.height());
  EXPECT_LE(window.width(), screen.width());
  // The boxes of a shown window show by a posted event, and are laid out with it.
  ASSERT_TRUE(test_support::WaitUntil([&] { return boxes_.back()->isVisible(); }));
  QApplication::processEvents();
  for (const QCheckBox* box : {boxes_.front(), boxes_[1000], boxes_.back()}) {
    EXPECT_FALSE(box->text().isEmpty());
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    EXPECT_GE(box->height(), box->sizeHint().height()) << box->text().toStdString();
    // Inside the part of the window the row scrolls in, not cut off below it.
    EXPECT_GE(box->parentWidget()->parentWidget()->height(), box->sizeHint().height());
  }
}

TEST(VideoChannels, RestoreSkipsWhatIsNoPosition)
{
  ShowVideoDlg window(nullptr, {});
  window.restoreCheckedChannels({"2", "x", "0", "-1", ""});
  EXPECT_EQ(window.checkedChannels(), (std::vector<uint64_t>{2, 0}));
  EXPECT_EQ(window.saveCheckedChannels(), QStringList({"2", "0"}));
}

TEST(VideoChannels, BoxesTickTheCheckedPositionsAndReportToggles)
{
  show_video::ChannelSelectVideo row(nullptr);
  new QHBoxLayout(&row);
  std::vector<quorvex_data_lib::VideoChannelDescription> channels(3);
  channels[0].readable_name = "Левый";
  channels[1].readable_name = "B";
  channels[2].readable_name = "C";
  int changes = 0;
  QObject::connect(&row, &show_video::ChannelSelectVideo::onChannelsChanged, [&] { ++changes; });
  row.setChannels(channels, {2, 5});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(row.getCheckChannels(), (std::vector<uint64_t>{2}));
  auto* first = qobject_cast<QCheckBox*>(row.layout()->itemAt(0)->widget());
  EXPECT_EQ(first->text(), QString::fromUtf8("Левый"));
  first->setChecked(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(row.getCheckChannels(), (std::vector<uint64_t>{0, 2}));
  row.clearChannels();
  EXPECT_TRUE(row.getCheckChannels().empty());
}

TEST(VideoChannels, NamesFromTheServerAreShownAsText)
{
  show_video::ChannelSelectVideo row(nullptr);
  new QHBoxLayout(&row);
  std::vector<quorvex_data_lib::VideoChannelDescription> channels(1);
  channels[0].readable_name = "<img src=\"/nonexistent/x.png\">&Front";
  row.setChannels(channels, {});
  auto* box = qobject_cast<QCheckBox*>(row.layout()->itemAt(0)->widget());
  ASSERT_NE(box, nullptr);
  // A button shows its text plainly; its '&' is doubled so that it shows and makes no shortcut.
  EXPECT_EQ(box->text(), QStringLiteral("<img src=\"/nonexistent/x.png\">&&Front"));
  EXPECT_TRUE(QKeySequence::mnemonic(box->text()).isEmpty());
  ShowVideoDlg window(nullptr, {});
  for (QLabel* label : window.findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
