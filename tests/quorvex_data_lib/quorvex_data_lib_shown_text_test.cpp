// Server texts bounded to what a window shows: cut with "…" past kMaxShownText characters
// (counted as characters, never cut inside one), NULs shown as "␀", each change named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvex_data_lib/shown_text.h"

namespace quorvex_data_lib {
namespace {

// Repeats a whole piece, so n counts characters even when one takes several bytes; std::string(n,
// c) can repeat a single byte only.
std::string times(const std::string& piece, size_t n)
{
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += piece;
  return out;
}

TEST(ShownText, LongTextsAreCutAndNulsShown)
{
  struct Case
  {
    const char* what;
    std::string text;
    std::string shown;
    bool cut;
    bool nul;
  };
  // The ellipsis takes one of the n places. With n at 256, a text of 257 letters becomes 255
  // letters and "…", which is 256 characters again.
  const size_t n = kMaxShownText;
  const std::string ellipsis(kEllipsis);
  const std::string nul_symbol(kNulSymbol);
  // The last two rows tell where a NUL counts. In front of n letters it stays in the shown part,
  // so both flags are set and n - 2 letters are left between symbol and ellipsis. After n letters
  // it lies in the part cut off, so only the cut is reported.
  const Case cases[] = {
      {"empty", "", "", false, false},
      {"as long as allowed", std::string(n, 'a'), std::string(n, 'a'), false, false},
      {"one longer", std::string(n + 1, 'a'), std::string(n - 1, 'a') + ellipsis, true, false},
      {"a megabyte", std::string(1 << 20, 'a'), std::string(n - 1, 'a') + ellipsis, true, false},
      {"two-byte characters", times("ж", n + 1), times("ж", n - 1) + ellipsis, true, false},
      {"four-byte characters", times("\xF0\x9F\x98\x80", 2 * n),
       times("\xF0\x9F\x98\x80", n - 1) + ellipsis, true, false},
      {"two-byte characters as allowed", times("ж", n), times("ж", n), false, false},
      {"a NUL", std::string("a\0b", 3), "a" + nul_symbol + "b", false, true},
      {"NULs only", std::string(3, '\0'), times(nul_symbol, 3), false, true},
      {"a NUL and cut", std::string(1, '\0') + std::string(n, 'a'),
       nul_symbol + std::string(n - 2, 'a') + ellipsis, true, true},
      {"a NUL past the cut", std::string(n, 'a') + std::string(1, '\0'),
       std::string(n - 1, 'a') + ellipsis, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // make_shown rewrites its argument in place, and the table row is const, so it works on a
    // copy.
    std::string text = c.text;
    const ShownChange change = make_shown(text);
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(change.cut, c.cut);
    EXPECT_EQ(change.nul, c.nul);
  }
}

TEST(ShownText, EachChangeOfADescriptionIsNamed)
{
  DataInfo info;
  info.name = std::string(1 << 20, 'n');
  info.channels.resize(3);
  info.channels[0].name = "plain";
  info.channels[1].name = std::string("A\0B", 3);
  // 300 letters and a NUL make 301 characters. The NUL goes with the cut part, so the expected
  // message names the cut alone.
  info.channels[2].name = std::string(300, 'c') + std::string(1, '\0');
  info.way_code = std::string(1, '\0');
  info.local_path = std::string(1000, 'p');
  std::vector<std::string> changes;
  make_shown(info, &changes);
  // Messages follow the order name, channels, way_code. Channels are numbered from 1 in them, so
  // index 1 is reported as channels[2], and the unchanged "plain" gives no message. Lengths are
  // those before the cut: 1 << 20 is 1048576.
  EXPECT_EQ(changes, (std::vector<std::string>{
                         "name is 1048576 characters long and is cut to 256",
                         "channels[2].name holds NUL characters, shown as ␀",
                         "channels[3].name is 301 characters long and is cut to 256",
                         "way_code holds NUL characters, shown as ␀",
                     }));
  EXPECT_EQ(info.name, std::string(255, 'n') + "…");
  EXPECT_EQ(info.channels[0].name, "plain");
  EXPECT_EQ(info.channels[1].name, "A␀B");
  EXPECT_EQ(info.local_path, std::string(1000, 'p'));  // a path, not a name
}

}  // namespace
}  // namespace quorvex_data_lib
