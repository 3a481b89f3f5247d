// Where an echo lands in the data view: a small recording without a server, one echo of a
// forward-looking channel and one of a backward-looking channel, each channel in a band of its
// own. Each echo shows at the column of its coordinate and the row of its delay, in the colour
// the colour map gives for its amplitude and trend, and nowhere else.
#include <cmath>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>

#include "areas/calc.h"
#include "areas/desc.h"
#include "channels/channel.h"
#include "data/data.h"
#include "support/channel_builder.h"
#include "data_draw/draw_position.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/view_env.h"
#include "settings/draw_parameters.h"
#include "support/patience.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 400;
constexpr int kBlock = 1000;
constexpr int kDelayMin = 0;
constexpr int kDelayMax = 100;

const data::ChannelKey kForward{0, 1};
const data::ChannelKey kBackward{0, 2};

struct Echo
{
  data::ChannelKey key;
  int coord;  // mm
  int delay;  // us
  int ampl;   // 0..255
};

// A recording of mm 0..10000 in blocks of 1000 mm holding only the given echoes.
std::unique_ptr<Data> recording(const std::vector<Echo>& echoes)
{
  std::map<int, quorvex_data_lib::DataBlock> blocks;
  for (const Echo& e : echoes) {
    const int start = e.coord - e.coord % kBlock;
    auto& block = blocks[start];
    block.start_mm = start;
    quorvex_data_lib::Ultrasound::Channel c;
    c.ch_num = e.key.num;
    c.rail = e.key.rail;
    c.samples.push_back({e.coord, static_cast<int16_t>(e.delay), static_cast<int16_t>(e.ampl)});
    block.ultrasound.channels.push_back(c);
  }
  Data::Offline offline;
  // Under orientation 1 a channel's trend is drawn as recorded: +1 forward, -1 backward.
  offline.info.orientation = 1;
  offline.info.channels = {
      test_support::ChannelBuilder(kForward).name("ch1").ultrasound(kDelayMin, kDelayMax).trend(1),
      test_support::ChannelBuilder(kBackward)
          .name("ch2")
          .ultrasound(kDelayMin, kDelayMax)
          .trend(-1)};
  offline.range = {0, 10000, kBlock};
  offline.loader = [blocks](int32_t start, int32_t, quorvex_data_lib::DataBlock& block) {
    block.start_mm = start;
    if (const auto it = blocks.find(start); it != blocks.end())
      block = it->second;
    return data::BlockCache::LoadResult::loaded;
  };
  return std::make_unique<Data>(std::move(offline));
}

// The colour map at one amplitude of one trend, the other trend silent.
QColor map_colour(const DrawParameters& params, int ampl, bool forward)
{
  const double t = std::pow(ampl / 255.0, params.color_factor);
  const QColor& signal = forward ? params.signal_forward : params.signal_backward;
  const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(mix(params.background.red(), signal.red()),
                mix(params.background.green(), signal.green()),
                mix(params.background.blue(), signal.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `colour` in the rectangle.
int count(const QImage& image, const QRect& rect, const QColor& colour)
{
  int n = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += near(image.pixelColor(x, y), colour) ? 1 : 0;
  return n;
}

class EchoPosition : public ::testing::Test
{
protected:
  void SetUp() override
  {
    params.color_factor = 1.0;
    view = std::make_unique<DrawDataWidget>();
    // A screen as wide as the view: a scale of 1600 mm puts 2 mm in each pixel.
    draw_widget::ViewEnv env;
    env.screen_width = [] { return kWidth; };
    view->SetEnv(std::move(env));
    view->resize(kWidth, kHeight);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test_support::kPatienceMs));
  }
  void TearDown() override
  {
    if (view)
      view->SetData(nullptr);
    view.reset();
  }

  // Opens the recording with the forward channel in the upper band and the backward one in the
  // lower, the view centred on mm 5000 at 2 mm a pixel; returns the picture.
  QImage Show(const std::vector<Echo>& echoes)
  {
    data = recording(echoes);
    view->SetData(data.get());
    areas::Desc desc;
    desc.Push({kForward}, 1);
    desc.Push({kBackward}, 1);
    areas::Calc calc;
    calc.SetDesc(desc, *data->channels());
    const data::ChannelKeys keys{kForward, kBackward};
    view->SetParams(&calc, &params, nullptr, &keys);
    view->SetScale(1600);
    view->SetCoord(5000);
    return view->grabFramebuffer();
  }

  // The rows of band `index`.
  areas::Calc::Bar Band(size_t index) const
  {
    const auto bar = view->GetAreas().GetBar(index, nullptr);
    EXPECT_TRUE(bar.has_value());
    return bar.value_or(areas::Calc::Bar());
  }

  // The row of a delay in a band: the largest delay at the top.
  static int Row(const areas::Calc::Bar& band, int delay)
  {
    return band.a + static_cast<int>(std::lround(double(kDelayMax - delay) * band.height() /
                                                 (kDelayMax - kDelayMin)));
  }

  // The column of a coordinate: mm 5000 at the centre, 2 mm a pixel.
  static int Column(int coord) { return kWidth / 2 + (coord - 5000) / 2; }

  DrawParameters params;
  std::unique_ptr<DrawDataWidget> view;
  std::unique_ptr<Data> data;
};

TEST_F(EchoPosition, EachEchoAtItsColumnAndDelayRowInItsBandAndColour)
{
  const Echo forward{kForward, 5200, 30, 200};
  const Echo backward{kBackward, 4700, 70, 150};
  const QImage image = Show({forward, backward});
  ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
  ASSERT_EQ(view->GetAreas().GetAreaCount(), 2u);
  const areas::Calc::Bar upper = Band(0), lower = Band(1);
  ASSERT_GT(upper.height(), 50);
  ASSERT_GT(lower.height(), 50);
  ASSERT_LE(upper.b, lower.a);

  struct Expect
  {
    Echo echo;
    areas::Calc::Bar band, other;
    bool forward;
  };
  for (const Expect& e :
       {Expect{forward, upper, lower, true}, Expect{backward, lower, upper, false}}) {
    SCOPED_TRACE(testing::Message() << "channel " << e.echo.key.num);
    const QColor colour = map_colour(params, e.echo.ampl, e.forward);
    const int x = Column(e.echo.coord);
    const int y = Row(e.band, e.echo.delay);
    // The echo's point covers its spot (a point is a few pixels wide).
    EXPECT_GE(count(image, QRect(x - 1, y - 1, 3, 3), colour), 4)
        << "at " << x << "," << y << ": " << image.pixelColor(x, y).name().toStdString()
        << ", expected " << colour.name().toStdString();
    // Nowhere else in its band: not at another delay, not at another column.
    const QRect spot(x - 4, y - 4, 9, 9);
    const QRect band_rows(0, e.band.a, kWidth, e.band.height());
    EXPECT_EQ(count(image, band_rows, colour), count(image, spot, colour));
    // And not in the other channel's band.
    EXPECT_EQ(count(image, QRect(x - 4, e.other.a, 9, e.other.height()), colour), 0);
  }
}

TEST_F(EchoPosition, AnEchoMovesWithTheViewAndItsDelay)
{
  // Half a view to the right and at a greater delay: a column and a row of their own.
  const Echo echo{kForward, 5000 + 300, 80, 255};
  const QImage image = Show({echo});
  const QColor colour = map_colour(params, 255, true);
  EXPECT_EQ(colour, params.signal_forward);
  const areas::Calc::Bar band = Band(0);
  const int x = Column(echo.coord), y = Row(band, echo.delay);
  EXPECT_GE(count(image, QRect(x - 1, y - 1, 3, 3), colour), 4)
      << image.pixelColor(x, y).name().toStdString();
  EXPECT_EQ(count(image, QRect(0, band.a, x - 5, band.height()), colour), 0);
}

}  // namespace
