#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "data/time_logger.h"
#include "data/time_stat_holder.h"

namespace {

using Clock = TimeStatHolder::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

const std::string kHyphens(78, '-');

TEST(TimeStatHolderTest, ReportFormatAfterThePeriod)
{
  const Clock::time_point t0{};
  TimeStatHolder holder("fetch_data", 5000, t0);
  std::ostringstream out;
  // Run 1: stage "clear" 4 us, "EnumData" twice (loop) 1 + 2 us, Close 3 us; total 100 us.
  const std::vector<TimeStatHolder::Interval> run1{
      {20, "clear", 4}, {30, "EnumData", 1}, {30, "EnumData", 2}, {2147483647, "Close", 3}};
  holder.save(t0 + milliseconds(10), t0 + milliseconds(10) + microseconds(100), run1, out);
  EXPECT_TRUE(out.str().empty());
  // Run 2 ends exactly one period after the last report: still no report.
  const std::vector<TimeStatHolder::Interval> run2{
      {20, "clear", 6}, {30, "EnumData", 7}, {2147483647, "Close", 1}};
  holder.save(t0 + milliseconds(4000), t0 + milliseconds(5000), run2, out);
  EXPECT_TRUE(out.str().empty());
  // Run 3 ends later and reports itself too; a stage name longer than 15 is printed whole.
  const std::vector<TimeStatHolder::Interval> run3{{25, "GetChannelHWSCurve", 123456789},
                                                   {2147483647, "Close", 2}};
  holder.save(t0 + milliseconds(5000), t0 + milliseconds(5000) + microseconds(1), run3, out);
  const std::string expected =
      "fetch_data\n"
      "\t          clear    2 calls:      4 mks min,      5 mks avg,      6 mks max\n"
      "\tGetChannelHWSCurve    1 calls: 123456789 mks min, 123456789 mks avg, 123456789 mks max\n"
      "\t       EnumData    3 calls:      1 mks min,      3 mks avg,      7 mks max\n"
      "\t          Close    3 calls:      1 mks min,      2 mks avg,      3 mks max\n" +
      kHyphens + "\n" +
      "\t           Full    3 calls:      1 mks min, 333367 mks avg, 1000000 mks max\n"
      "\n";
  EXPECT_EQ(out.str(), expected);

  // After the reset a stage without samples is left out; Full and the hyphens stay.
  out.str("");
  const std::vector<TimeStatHolder::Interval> run4{{2147483647, "Close", 9}};
  holder.save(t0 + milliseconds(10001), t0 + milliseconds(10002), run4, out);
  EXPECT_EQ(out.str(),
            "fetch_data\n"
            "\t          Close    1 calls:      9 mks min,      9 mks avg,      9 mks max\n" +
                kHyphens + "\n" +
                "\t           Full    1 calls:   1000 mks min,   1000 mks avg,   1000 mks max\n\n");
}

TEST(TimeLoggerTest, SwitchedOffPrintsNothing)
{
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    TimeLogger<TimeLoggerTest_SwitchedOffPrintsNothing_Test, __LINE__> timer(false, "off", 0);
    timer.checkpoint(__LINE__, "stage");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TimeLoggerTest, SwitchedOnStaysQuietWithinThePeriod)
{
  // The first run creates the holder with its end as the last report; nothing is printed until a
  // run ends a whole period later, which a period of 1000 hours never reaches here.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    TimeLogger<TimeLoggerTest_SwitchedOnStaysQuietWithinThePeriod_Test, __LINE__> timer(
        true, "on", 3600000000LL);
    timer.checkpoint(__LINE__, "stage");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
