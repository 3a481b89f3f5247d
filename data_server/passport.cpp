/*
 * Turns a passport XML file into a checked Passport, or throws a PassportError at the first fault
 * found. LoadPassport starts with the required name, scheme, seed and range, then reads the
 * optional parts, which leave the struct's defaults in place when absent. Integers pass through
 * ReadInt and the start time through ParseUtcTime; faults in the content end in Invalid, which
 * names the file.
 */
#include "data_server/passport.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "utils/utf8_path.h"

namespace data_server {
namespace {

[[noreturn]] void Invalid(const std::filesystem::path& path, const std::string& why)
{
  throw PassportError(PassportError::Kind::Invalid,
                      fmt::format("Bad passport {}: {}", utils::to_utf8(path), why));
}

// Reads an integer attribute strictly: std::from_chars takes no leading spaces or plus sign and
// reports values that do not fit T, and the pointer check refuses trailing text, so "12mm" fails.
// The fallback serves only a missing attribute; one that is present but empty is an error.
template <typename T>
T ReadInt(const std::filesystem::path& path, const pugi::xml_node& node, const char* attr,
          std::optional<T> fallback = std::nullopt)
{
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a) {
    if (fallback)
      return *fallback;
    Invalid(path, fmt::format("missing attribute '{}' of <{}>", attr, node.name()));
  }
  const std::string text = a.value();
  T value{};
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || text.empty())
    Invalid(path, fmt::format("attribute '{}' is not a valid integer: '{}'", attr, text));
  return value;
}

// Keeps a missing attribute (nullopt) apart from an empty one (empty string).
std::optional<std::string> OptionalText(const pugi::xml_node& node, const char* attr)
{
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a)
    return std::nullopt;
  return std::string(a.value());
}

}  // namespace

std::optional<int64_t> ParseUtcTime(const std::string& text)
{
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char z = 0;
  // %2d also accepts a single digit, so it is the length check that refuses "2024-5-14T08:30:00Z"
  // with its 19 characters, as well as text after a full stamp.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
      z != 'Z' || text.size() != 20)
    return std::nullopt;
  if (y < 1970 || y > 2037 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
    return std::nullopt;
  // Days from civil date (proleptic Gregorian calendar).
  const int yy = y - (mo <= 2 ? 1 : 0);
  // Years here begin in March, which puts the leap day last, and 400 of them make 146097 days. For
  // 2024-05-14: era 5, yoe 24, doy 61 + 13 = 74, doe 8760 + 6 + 74 = 8840, so days = 730485 + 8840
  // - 719468 = 19857. The 719468 moves day zero from 0000-03-01 to 1970-01-01.
  const int era = yy / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t(era) * 146097 + doe - 719468;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

Passport LoadPassport(const std::filesystem::path& path)
{
  std::error_code ec;
  // A folder at this path counts as NotFound too, not as a broken passport.
  if (!std::filesystem::is_regular_file(path, ec))
    throw PassportError(PassportError::Kind::NotFound,
                        fmt::format("Passport not found: {}", utils::to_utf8(path)));

  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
  if (!parsed)
    Invalid(path, fmt::format("XML error at offset {}: {}", parsed.offset, parsed.description()));
  const pugi::xml_node root = doc.child("passport");
  if (!root)
    Invalid(path, "no <passport> element");

  Passport p;
  p.path = std::filesystem::absolute(path, ec).lexically_normal();
  p.name = root.attribute("name").value();
  p.scheme_name = root.attribute("scheme").value();
  // pugixml gives an empty string for a missing attribute, so this also catches a passport without
  // a name.
  if (p.name.empty())
    Invalid(path, "empty name");
  if (p.scheme_name.empty())
    Invalid(path, "empty scheme");
  p.seed = ReadInt<uint64_t>(path, root, "seed");

  const pugi::xml_node range = root.child("range");
  if (!range)
    Invalid(path, "no <range> element");
  p.start_mm = ReadInt<int32_t>(path, range, "start_mm");
  p.end_mm = ReadInt<int32_t>(path, range, "end_mm");
  p.block_length = ReadInt<int32_t>(path, range, "block_length");
  if (p.block_length < 100 || p.block_length > 10000)
    Invalid(path, fmt::format("block_length {} outside 100..10000", p.block_length));
  if (p.end_mm <= p.start_mm)
    Invalid(path, "range end is not after its start");
  // Widened before subtracting: -2000000000 and 2000000000 both fit int32, but the length between
  // them, 4000000000, does not.
  if (int64_t(p.end_mm) - p.start_mm > kMaxRecordingLength)
    Invalid(path, "range too long");

  p.orientation = ReadInt<int32_t>(path, root, "orientation", 0);
  p.left_rail_num = ReadInt<int32_t>(path, root, "left_rail_num", 1);
  p.rails = ReadInt<int32_t>(path, root, "rails", 2);
  if (p.rails < 1 || p.rails > 2)
    Invalid(path, "rails must be 1 or 2");

  const pugi::xml_node notebook = root.child("notebook");
  p.notebook_read_only = notebook && ReadInt<int>(path, notebook, "read_only", 0) != 0;

  // Without a video element pugixml yields a null node with no children, so the list simply stays
  // empty.
  for (const pugi::xml_node ch : root.child("video").children("channel")) {
    VideoChannel v{ch.attribute("name").value(), ch.attribute("readable_name").value()};
    if (v.name.empty())
      Invalid(path, "video channel without name");
    v.frame_bytes = ReadInt<uint32_t>(path, ch, "frame_bytes", 0u);
    if (v.frame_bytes > kMaxFrameBytes)
      Invalid(path, fmt::format("frame_bytes {} above {}", v.frame_bytes, kMaxFrameBytes));
    p.video.push_back(std::move(v));
  }

  const pugi::xml_node origin = root.child("path_origin");
  if (origin) {
    // The element is optional, but once present it needs both km and mm.
    p.origin_km = ReadInt<int32_t>(path, origin, "km");
    p.origin_mm = ReadInt<int32_t>(path, origin, "mm");
    if (p.origin_mm < 0 || p.origin_mm >= 1'000'000)
      Invalid(path, "path_origin mm outside 0..999999");
  }

  if (const pugi::xml_attribute t = root.attribute("start_time")) {
    const auto seconds = ParseUtcTime(t.value());
    if (!seconds)
      Invalid(path, fmt::format("start_time is not YYYY-MM-DDTHH:MM:SSZ: '{}'", t.value()));
    p.start_time = *seconds;
    p.has_start_time = true;
  }
  if (const pugi::xml_attribute t = root.attribute("end_time")) {
    // The attribute can only switch the end time off; a real time is refused rather than ignored.
    if (std::string(t.value()) != "none")
      Invalid(path, fmt::format("end_time may only be 'none': '{}'", t.value()));
    p.has_end_time = false;
  }
  p.has_path_coords = ReadInt<int>(path, root, "path_coords", 1) != 0;
  if (const pugi::xml_attribute samples = root.attribute("samples")) {
    const std::string value = samples.value();
    // A misspelt value fails instead of quietly giving a sparse recording.
    if (value != "dense" && value != "sparse")
      Invalid(path, fmt::format("samples may only be 'dense' or 'sparse': '{}'", value));
    p.dense_samples = value == "dense";
  }

  if (const pugi::xml_node dir = root.child("direction")) {
    p.direction_name = OptionalText(dir, "name");
    p.direction_code = OptionalText(dir, "code");
  }
  if (const pugi::xml_node way = root.child("way")) {
    p.way_name = OptionalText(way, "name");
    p.way_code = OptionalText(way, "code");
  }
  return p;
}

}  // namespace data_server
