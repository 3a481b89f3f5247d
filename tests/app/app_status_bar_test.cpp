#include <algorithm>
#include <climits>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QTranslator>
#include <QLabel>
#include <gtest/gtest.h>

#include "app/read_out_label.h"
#include "app/status_bar.h"
#include "areas/area_loader.h"
#include "areas/calc.h"
#include "data/data.h"
#include "scripts/get_depth_script.h"
#include "support/channel_builder.h"

namespace {

QString label(StatusBar& bar, const char* name)
{
  auto* l = bar.findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text() : QStringLiteral("<no read-out>");
}

// A two-rail recording without a server: rail 1 is the left rail.
Data::Offline two_rails()
{
  Data::Offline offline;
  offline.info.name = "offline";
  offline.info.scheme_name = "UDS-2R";
  offline.info.left_rail_num = 1;
  for (int rail : {1, 2})
    for (int num : {1, 2, 3, 4})
      offline.info.channels.push_back(test_support::ChannelBuilder(rail, num)
                                          .name("ch" + std::to_string(num))
                                          .ultrasound(0, 200)
                                          .trend(num % 2 ? 1 : -1));
  offline.range = {0, 100000, 1000};
  return offline;
}

// A language whose words are the source words in capitals.
class UpperCaseWords : public QTranslator
{
public:
  bool isEmpty() const override { return false; }
  QString translate(const char*, const char* source, const char*, int) const override
  {
    return QString::fromLatin1(source).toUpper();
  }
};

}  // namespace

TEST(StatusBarFormat, CoordinateReadOut)
{
  const struct
  {
    int mm;
    const char* text;
  } cases[] = {
      {0, " 000.000.000"},        {-1, "-000.000.001"},       {1000000, " 001.000.000"},
      {1234567, " 001.234.567"},  {-5, "-000.000.005"},       {999, " 000.000.999"},
      {INT_MAX, " 2147.483.647"}, {INT_MIN, "-2147.483.648"}, {-1000000, "-001.000.000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusBar::FormatCoord(c.mm), QString::fromLatin1(c.text)) << c.mm;
}

TEST(StatusBarFormat, PathCoordinateReadOut)
{
  using quorvex_data_lib::PathCoord;
  EXPECT_EQ(StatusBar::FormatPathCoord(PathCoord{12, 5}), QStringLiteral("12 km 0.0 m"));
  EXPECT_EQ(StatusBar::FormatPathCoord(PathCoord{100, 100100}), QStringLiteral("100 km 100.1 m"));
  EXPECT_EQ(StatusBar::FormatPathCoord(PathCoord{-3, -2500}), QStringLiteral("-3 km -2.5 m"));
  EXPECT_EQ(StatusBar::FormatPathCoord(std::nullopt), QString());
}

// A depth source that fails empties that read-out alone, with one line naming it; the others are
// filled all the same.
TEST(StatusBarShow, EachReadOutStandsOnItsOwn)
{
  Data data(two_rails());
  areas::Calc calc;
  areas::AreaLoader::load(data.scheme(), *data.channels(), calc);
  ASSERT_GE(calc.GetAreaCount(), 2u);

  StatusBar bar(nullptr);
  bar.Prepare(data, calc, [](const data::Channel&, int) -> std::optional<int> {
    throw std::runtime_error("depth broke");
  });
  testing::internal::CaptureStderr();
  bar.Show(data, 1234567, 57, 0, calc);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(label(bar, "coord"), QStringLiteral(" 001.234.567"));
  EXPECT_EQ(label(bar, "delay"), QStringLiteral("57 mks"));
  EXPECT_EQ(label(bar, "path"), QString());  // a recording without a server knows no path
  EXPECT_EQ(label(bar, "depth"), QString());
  EXPECT_NE(err.find("StatusBar::Show: depth: depth broke"), std::string::npos) << err;

  const data::ChannelKeys first_band = calc.GetKeys(0);
  ASSERT_FALSE(first_band.empty());
  const QString rail =
      first_band.begin()->rail == 1 ? QStringLiteral("Left") : QStringLiteral("Right");
  EXPECT_EQ(label(bar, "side"), rail + QStringLiteral(" - Above"));

  const size_t last = calc.GetAreaCount() - 1;
  bar.Show(data, INT_MIN, 3, last, calc);
  EXPECT_EQ(label(bar, "coord"), QStringLiteral("-2147.483.648"));
  if (!calc.GetKeys(last).empty()) {
    EXPECT_TRUE(label(bar, "side").endsWith(QStringLiteral(" - Below")));
  }

  // A band number past the layout has no keys: side and depth stay empty.
  bar.Show(data, 10, 3, calc.GetAreaCount() + 5, calc);
  EXPECT_EQ(label(bar, "side"), QString());
  EXPECT_EQ(label(bar, "depth"), QString());
  EXPECT_EQ(label(bar, "coord"), QStringLiteral(" 000.000.010"));
}

TEST(StatusBarShow, ReadOutsNeverNarrowAndClearEmptiesAll)
{
  Data data(two_rails());
  areas::Calc calc;
  areas::AreaLoader::load(data.scheme(), *data.channels(), calc);
  StatusBar bar(nullptr);
  testing::internal::CaptureStderr();
  bar.Show(data, 1999999999, 12345, 0, calc);
  auto* coord = bar.findChild<QLabel*>(QStringLiteral("coord"));
  const int wide = coord->minimumWidth();
  EXPECT_GT(wide, 0);
  bar.Show(data, 1, 1, 0, calc);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(coord->minimumWidth(), wide);

  bar.Clear();
  for (const char* name : {"path", "side", "speed", "delay", "depth", "coord", "bits"})
    EXPECT_EQ(label(bar, name), QString()) << name;
  EXPECT_EQ(coord->minimumWidth(), wide);
}

// What a read-out shows follows its inputs, not the band number: a band that now holds other
// channels, another recording, and a Clear in between all fill the read-outs again, even where
// the cursor stands exactly where it stood.
TEST(StatusBarShow, TheSamePlaceIsShownAnewWhenWhatLiesThereChanged)
{
  Data data(two_rails());
  areas::Calc calc;
  areas::AreaLoader::load(data.scheme(), *data.channels(), calc);
  const auto side_of = [](const Data& d, const areas::Calc& c, size_t band) {
    const data::ChannelKeys keys = c.GetKeys(band);
    if (keys.empty())
      return QString();
    return QString::fromLatin1(keys.begin()->rail == d.left_rail_num() ? "Left" : "Right") +
           QStringLiteral(" - ") + QString::fromLatin1(c.IsAbove(band) ? "Above" : "Below");
  };
  // The first band with channels, and a later one on the other rail.
  size_t band = 0;
  while (band < calc.GetAreaCount() && calc.GetKeys(band).empty())
    ++band;
  ASSERT_LT(band, calc.GetAreaCount());
  size_t other = band + 1;
  while (other < calc.GetAreaCount() &&
         (calc.GetKeys(other).empty() ||
          calc.GetKeys(other).begin()->rail == calc.GetKeys(band).begin()->rail))
    ++other;
  ASSERT_LT(other, calc.GetAreaCount());

  StatusBar bar(nullptr);
  testing::internal::CaptureStderr();
  bar.Show(data, 1500, 40, band, calc);
  const QString side = label(bar, "side");
  EXPECT_EQ(side, side_of(data, calc, band));

  areas::Calc moved = calc;
  ASSERT_TRUE(moved.MoveArea(other, band, false));
  ASSERT_NE(side_of(data, moved, band), side);
  bar.Show(data, 1500, 40, band, moved);
  EXPECT_EQ(label(bar, "side"), side_of(data, moved, band));
  bar.Show(data, 1500, 40, band, calc);
  EXPECT_EQ(label(bar, "side"), side);

  // The other rail is the left one in this recording.
  Data::Offline swapped_rails = two_rails();
  swapped_rails.info.left_rail_num = 2;
  Data swapped(swapped_rails);
  bar.Show(swapped, 1500, 40, band, calc);
  EXPECT_EQ(label(bar, "side"), side_of(swapped, calc, band));
  EXPECT_NE(label(bar, "side"), side);

  bar.Clear();
  bar.Show(swapped, 1500, 40, band, calc);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(label(bar, "coord"), QStringLiteral(" 000.001.500"));
  EXPECT_EQ(label(bar, "delay"), QStringLiteral("40 mks"));
  EXPECT_EQ(label(bar, "side"), side_of(swapped, calc, band));

  // A new language words the same place anew.
  UpperCaseWords upper;
  QCoreApplication::installTranslator(&upper);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  bar.Show(swapped, 1500, 40, band, calc);
  QCoreApplication::removeTranslator(&upper);
  EXPECT_EQ(label(bar, "side"), side_of(swapped, calc, band).toUpper());
  EXPECT_EQ(label(bar, "delay"), QStringLiteral("40 MKS"));
}

// A read-out measures each text once; its hints and minimum width must still be those a QLabel
// gets from the same texts under the never-narrow rule, or the bar would be laid out otherwise.
TEST(ReadOutLabel, HintsAreThoseOfAQLabelShowingTheSameTexts)
{
  QFont font = QApplication::font();
  font.setStyleHint(QFont::TypeWriter);
  font.setWeight(75);
  ReadOutLabel read_out(nullptr);
  QLabel plain;
  for (QLabel* l : {static_cast<QLabel*>(&read_out), &plain}) {
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFont(font);
  }
  const auto show_both = [&](const QString& text) {
    read_out.Show(text);
    plain.setText(text);
    const int width = plain.sizeHint().width();
    if (width > plain.minimumWidth())
      plain.setMinimumWidth(width);
    EXPECT_EQ(read_out.text(), text);
    EXPECT_EQ(read_out.minimumWidth(), plain.minimumWidth()) << text.toStdString();
    EXPECT_EQ(read_out.sizeHint(), plain.sizeHint()) << text.toStdString();
    EXPECT_EQ(read_out.minimumSizeHint(), plain.minimumSizeHint()) << text.toStdString();
  };
  EXPECT_EQ(read_out.sizeHint(), plain.sizeHint());
  for (const char* text :
       {"", "i", "57 mks", " 001.234.567", "-2147.483.648", "1", "12 km 100.1 m", "Left - Above",
        "", "Слева - Сверху", "WWWWWWWWWWWWWWWWWWWWWWWW", "ff fi"})
    show_both(QString::fromUtf8(text));
  // A larger font measures again.
  font.setPixelSize(QFontInfo(font).pixelSize() * 3);
  read_out.setFont(font);
  plain.setFont(font);
  EXPECT_EQ(read_out.sizeHint(), plain.sizeHint());
  show_both(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW 1"));
  show_both(QStringLiteral("57 mks"));
}

// A reserved text stands for every text of its shape: whatever digits a text of that shape shows,
// the read-out is as wide already. A reservation never narrows a read-out.
TEST(ReadOutLabel, AReservedTextHoldsEveryTextOfItsShape)
{
  QFont font = QApplication::font();
  font.setStyleHint(QFont::TypeWriter);
  font.setWeight(75);
  const struct
  {
    const char* reserved;
    std::vector<const char*> shown;
  } cases[] = {
      {"1 mm", {"8 mm", "0 mm", "4 mm", "1 mm"}},
      {"123 km 1000.5 m", {"123 km 1000.5 m", "999 km 9999.9 m", "100 km 1111.1 m", "1 km 0.0 m"}},
      {" 000.000.000", {" 888.888.888", " 111.111.111", " 000.002.001"}},
      {"-1 mks", {"-9 mks", "5 mks", "-0 mks"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reserved);
    ReadOutLabel read_out(nullptr);
    read_out.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    read_out.setFont(font);
    read_out.Reserve({QString::fromUtf8(c.reserved)});
    const int reserved = read_out.minimumWidth();
    EXPECT_GT(reserved, 0);
    for (const char* text : c.shown) {
      read_out.Show(QString::fromUtf8(text));
      EXPECT_EQ(read_out.minimumWidth(), reserved) << text;
    }
    // A longer text still widens it; a shorter reservation then changes nothing.
    read_out.Show(QString::fromUtf8(c.reserved) + QStringLiteral("0"));
    const int wider = read_out.minimumWidth();
    EXPECT_GT(wider, reserved);
    read_out.Reserve({QStringLiteral("1")});
    EXPECT_EQ(read_out.minimumWidth(), wider);
  }
}

// At the opening every read-out takes the width of the widest text the recording and the depth
// source give it, so that no cursor move afterwards widens one: anywhere along the recording and
// a little beyond, in every band, at every delay. A depth source that gives longer depths (a
// depth script saved) and a new language take their room again at once.
TEST(StatusBarPrepare, NoCursorMoveWidensAReadOutAfterTheOpening)
{
  Data::Offline offline = two_rails();
  offline.range = {-5000, 2'001'000, 1000};
  offline.info.start_coord = quorvex_data_lib::PathCoord{99, 990'000};
  offline.info.end_coord = quorvex_data_lib::PathCoord{101, 12'000};
  Data data(offline);
  areas::Calc calc;
  areas::AreaLoader::load(data.scheme(), *data.channels(), calc);
  // A beam that reaches 300 mm at 100 µs and comes back past the surface beyond it, as a beam
  // reflected at the rail's foot does in a depth script: the deepest text lies inside the
  // delays, the widest (a sign) at their end.
  const StatusBar::DepthSource folded = [](const data::Channel&, int delay) -> std::optional<int> {
    if (delay < 0)
      return std::nullopt;
    return delay <= 100 ? 3 * delay : 600 - 3 * delay;
  };
  StatusBar bar(nullptr);
  bar.Prepare(data, calc, folded);
  const char* const names[] = {"path", "side", "speed", "delay", "depth", "coord", "bits"};
  const auto widths = [&] {
    std::map<std::string, int> width;
    for (const char* name : names)
      width[name] = bar.findChild<QLabel*>(QString::fromLatin1(name))->minimumWidth();
    return width;
  };
  const auto cross = [&] {
    testing::internal::CaptureStderr();
    for (int mm = -2'006'000; mm <= 4'006'000; mm += 99'999)
      for (size_t band = 0; band < calc.GetAreaCount(); ++band)
        for (int delay : {0, 9, 10, 99, 100, 101, 133, 134, 199, 200})
          bar.Show(data, mm, delay, band, calc);
    testing::internal::GetCapturedStderr();
  };
  const std::map<std::string, int> prepared = widths();
  for (const char* name : {"path", "side", "delay", "depth", "coord"})
    EXPECT_GT(prepared.at(name), 0) << name;
  cross();
  EXPECT_EQ(widths(), prepared);
  EXPECT_FALSE(label(bar, "delay").isEmpty());
  bar.Show(data, 0, 200, 0, calc);
  EXPECT_EQ(label(bar, "depth"), QStringLiteral("0 mm"));
  bar.Show(data, 0, 199, 0, calc);
  EXPECT_EQ(label(bar, "depth"), QStringLiteral("3 mm"));

  // A source that gives a thousand times the delay.
  bar.Prepare(data, calc, [](const data::Channel&, int delay) { return delay * 1000; });
  const std::map<std::string, int> deeper = widths();
  EXPECT_GT(deeper.at("depth"), prepared.at("depth"));
  cross();
  EXPECT_EQ(widths(), deeper);
  bar.Show(data, 0, 200, 0, calc);
  EXPECT_EQ(label(bar, "depth"), QStringLiteral("200000 mm"));

  // Longer words: each read-out takes the room of its widest text in them.
  UpperCaseWords upper;
  QCoreApplication::installTranslator(&upper);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  const std::map<std::string, int> shouted = widths();
  EXPECT_GT(shouted.at("side"), deeper.at("side"));
  cross();
  QCoreApplication::removeTranslator(&upper);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(widths(), shouted);
}

// A saved depth script that fails for one probe kind (its table forgets the 0° probe) fails the
// read-out of that kind's bands only: the depths of the other kinds still take their room at the
// opening, however the channels are ordered, so that no cursor move across the bands widens the
// depth read-out (and narrows the slider).
TEST(StatusBarPrepare, AScriptThatFailsForOneProbeKindLeavesTheOthersTheirRoom)
{
  scripts::GetDepth script;
  script.LoadStr("local k = { [42] = 1.21, [58] = 0.86, [70] = 0.56 } "
                 "function GetDepth(channel, delay) "
                 "return k[math.abs(channel.alpha)] * delay * 1000 end");
  const std::vector<int> kinds = {0, 42, -58, 70};
  for (size_t failing_at = 0; failing_at < kinds.size(); ++failing_at) {
    SCOPED_TRACE(failing_at);
    // The 0° probe at `failing_at` in the channel list, the others in turn after it; each channel
    // a band of its own.
    std::vector<int> alphas = kinds;
    std::rotate(alphas.begin(), alphas.begin() + ptrdiff_t(kinds.size() - failing_at),
                alphas.end());
    Data::Offline offline = two_rails();
    offline.info.channels.clear();
    for (int rail : {1, 2})
      for (size_t i = 0; i < alphas.size(); ++i)
        offline.info.channels.push_back(test_support::ChannelBuilder(rail, int(i) + 1)
                                            .name("ch" + std::to_string(i))
                                            .ultrasound(0, 200)
                                            .alpha(alphas[i])
                                            .area(int(i)));
    Data data(offline);
    areas::Calc calc;
    areas::AreaLoader::load(data.scheme(), *data.channels(), calc);
    StatusBar bar(nullptr);
    bar.Prepare(data, calc, [&](const data::Channel& channel, int delay) {
      return script.Call(channel, delay);
    });
    auto* depth = bar.findChild<QLabel*>(QStringLiteral("depth"));
    ASSERT_NE(depth, nullptr);
    const int prepared = depth->minimumWidth();

    testing::internal::CaptureStderr();
    int shown = 0;
    int failed = 0;
    for (size_t band = 0; band < calc.GetAreaCount(); ++band)
      for (int delay : {0, 1, 99, 100, 199, 200}) {
        bar.Show(data, 1000, delay, band, calc);
        (depth->text().isEmpty() ? failed : shown) += 1;
      }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GT(shown, 0);
    EXPECT_GT(failed, 0);
    EXPECT_NE(err.find("StatusBar::Show: depth: get_depth::Script error: "), std::string::npos)
        << err;
    EXPECT_EQ(depth->minimumWidth(), prepared) << "a cursor move widened the depth read-out";
    bar.Show(data, 1000, 200, 0, calc);
  }
}
