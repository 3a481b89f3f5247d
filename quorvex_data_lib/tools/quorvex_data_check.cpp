// quorvex-data-check: opens one recording through the client library and prints what the viewer
// would read first: its description, coordinate range, channels and the first three blocks.
//
//   quorvex-data-check [--host H] --port P PASSPORT
//
// Exit code 0 on success; 1 with the error text on stderr on any failure.

#include "quorvex_data_lib/quorvex_data.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

const char* const kUsage = "usage: quorvex-data-check [--host H] --port P PASSPORT";

// The port is optional so that parse_arguments can tell a missing --port from a given one; the
// host stays empty without --host.
struct Arguments
{
  std::string host;
  std::optional<int> port;
  std::string passport;
};

// The whole text must be a number in 1..65535: "80x" fails because parsing stops before the end,
// "70000" by the range, and a number too large for int by the error code.
int parse_port(std::string_view text)
{
  int port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port <= 0 || port > 65535)
    throw std::invalid_argument("quorvex-data-check: bad port \"" + std::string(text) + "\"");
  return port;
}

Arguments parse_arguments(int argc, char** argv)
{
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Checked before the value is read, so that argv[++i] below stays within the arguments.
    if ((arg == "--host" || arg == "--port") && i + 1 >= argc)
      throw std::invalid_argument(std::string("quorvex-data-check: ") + std::string(arg) +
                                  " needs a value");
    if (arg == "--host")
      args.host = argv[++i];
    else if (arg == "--port")
      args.port = parse_port(argv[++i]);
    else if (arg.starts_with("--"))
      throw std::invalid_argument("quorvex-data-check: unknown option " + std::string(arg));
    else if (!args.passport.empty())
      throw std::invalid_argument("quorvex-data-check: more than one passport given");
    else
      args.passport = arg;
  }
  // An empty passport argument counts as none given, since emptiness is the only sign of absence.
  if (!args.port || args.passport.empty())
    throw std::invalid_argument(kUsage);
  return args;
}

const char* channel_type_name(int type)
{
  switch (type) {
  case 1:
    return "AMPL_DELAY";
  case 2:
    return "GROUND";
  case 3:
    return "MAGNETIC";
  case 4:
    return "MULTIMAGNETIC";
  default:
    return "UNKNOWN";
  }
}

// The start of the block that holds `coord`: floor division, negative coordinates included.
int64_t block_start_of(int64_t coord, int64_t length)
{
  // C++ division truncates towards zero, so a negative coordinate off a boundary needs one step
  // down: with length 100, -250 gives q = -2 and the start -300, while -200 has no remainder and
  // stays -200. The length must not be zero.
  const int64_t q = coord / length;
  return (coord % length != 0 && coord < 0 ? q - 1 : q) * length;
}

void run(const Arguments& args)
{
  // parse_arguments throws when no port was given, so the optional holds a value here.
  quorvex_data_lib::QuorvexData client(args.passport, args.host, *args.port);

  quorvex_data_lib::DataInfo info;
  client.fetch_info(info);
  quorvex_data_lib::DataRange range;
  client.fetch_coords(range);

  std::cout << "name: " << info.name << "\n"
            << "scheme: " << info.scheme_name << "\n"
            << "orientation: " << info.orientation << "\n"
            << "left rail: " << info.left_rail_num << "\n"
            << "range: " << range.start_mm << " .. " << range.end_mm << " mm\n"
            << "block length: " << range.block_length << " mm\n"
            << "channels: " << info.channels.size() << "\n";
  for (const auto& ch : info.channels)
    std::cout << "  rail " << ch.rail << " num " << ch.num << " " << channel_type_name(ch.type)
              << " \"" << ch.name << "\" delay " << ch.delay_min << ".." << ch.delay_max << " area "
              << ch.area_num << "\n";

  // Must come before block_start_of, which divides by the length; the description above is already
  // printed by then.
  if (range.block_length <= 0)
    throw std::runtime_error("quorvex-data-check: block length is not positive");
  // The first block may begin before the range does. For a range of 250..1120 and a length of 1000
  // the starts are 0 and 1000; 2000 lies past the end and stops the loop.
  int64_t start = block_start_of(range.start_mm, range.block_length);
  for (int i = 0; i < 3 && start <= range.end_mm; ++i, start += range.block_length) {
    const int64_t end = start + range.block_length;
    // get_block is given int coordinates, so the listing ends, without an error, before a block
    // whose end would not survive the narrowing.
    if (end > INT32_MAX)
      break;
    quorvex_data_lib::DataBlock block;
    client.get_block(static_cast<int>(start), static_cast<int>(end), &block.ultrasound,
                     &block.multimagnetic, &block.second_mark, &block.start_mm, &block.hws);
    // Both counts are totals over the block's ultrasound channels.
    size_t samples = 0;
    size_t ground = 0;
    for (const auto& ch : block.ultrasound.channels) {
      samples += ch.samples.size();
      ground += ch.ground.size();
    }
    std::cout << "block " << block.start_mm << ": ultrasound channels "
              << block.ultrasound.channels.size() << ", samples " << samples << ", ground "
              << ground << ", multimagnetic channels " << block.multimagnetic.channels.size()
              << ", hws " << block.hws.items.size() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv)
{
  // Bad arguments, the usage text included, and failures in run arrive here as exceptions; lines
  // already written to stdout remain.
  try {
    run(parse_arguments(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}
