#include <climits>

#include <QLabel>
#include <gtest/gtest.h>

#include "app/status_bar.h"
#include "areas/area_loader.h"
#include "areas/calc.h"
#include "data/data.h"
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

// Without a controller the depth script cannot be reached: that read-out stays empty, and the
// others are filled all the same.
TEST(StatusBarShow, EachReadOutStandsOnItsOwn)
{
  Data data(two_rails());
  areas::Calc calc;
  areas::AreaLoader::load(data.scheme(), *data.channels(), calc);
  ASSERT_GE(calc.GetAreaCount(), 2u);

  StatusBar bar(nullptr);
  testing::internal::CaptureStderr();
  bar.Show(data, 1234567, 57, 0, calc);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(label(bar, "coord"), QStringLiteral(" 001.234.567"));
  EXPECT_EQ(label(bar, "delay"), QStringLiteral("57 mks"));
  EXPECT_EQ(label(bar, "path"), QString());  // a recording without a server knows no path
  EXPECT_EQ(label(bar, "depth"), QString());
  EXPECT_NE(err.find("StatusBar::Show: depth: Application not initialized"), std::string::npos)
      << err;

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
