#pragma once

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/data.h"
#include "support/served_catalogue.h"

// A catalogue of small video recordings written for the test, served by an in-process server.
namespace video_test {

struct Passport
{
  std::string file;  // "v1.xml"
  int channels = 1;  // video channels cam0, cam1, ...
  int start_mm = 0;
  int end_mm = 200'000;
  uint32_t frame_bytes = 0;  // padding of every channel's frames, 0: none
};

inline std::string PassportXml(const Passport& p, int seed)
{
  std::string video;
  for (int i = 0; i < p.channels; ++i)
    video += fmt::format("    <channel name=\"cam{0}\" readable_name=\"Camera {0}\"{1}/>\n", i,
                         p.frame_bytes ? fmt::format(" frame_bytes=\"{}\"", p.frame_bytes) : "");
  return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<passport name="{0}" scheme="UDS-2R" seed="{1}" start_time="2024-05-14T08:30:00Z">
  <range start_mm="{2}" end_mm="{3}" block_length="1000"/>
  <video>
{4}  </video>
</passport>
)",
                     p.file, seed, p.start_mm, p.end_mm, video);
}

// Serves the passports in-process and opens them.
class Catalogue : public test_support::ServedCatalogue
{
public:
  explicit Catalogue(const std::vector<Passport>& passports)
      : ServedCatalogue(passports, 500, PassportXml)
  {}

  std::unique_ptr<Data> Open(const std::string& file)
  {
    return std::make_unique<Data>(server().passport(file), server().port(), server().host());
  }
  int64_t FrameRequests() { return server().control().Calls("GetVideoFrames"); }
};

// A suite sharing one catalogue of the passports `passports()` returns.
template <auto passports>
using CatalogueTest = test_support::SharedCatalogueTest<Catalogue, passports>;

}  // namespace video_test
