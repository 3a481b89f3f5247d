#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/data.h"
#include "data_server/test_server.h"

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

// Writes the passports into a fresh folder and serves a copy of it.
class Catalogue
{
public:
  explicit Catalogue(const std::vector<Passport>& passports)
  {
    std::random_device random;
    m_dir = std::filesystem::temp_directory_path() / fmt::format("quorvex-video-{:08x}", random());
    std::filesystem::create_directories(m_dir);
    int seed = 500;
    for (const Passport& p : passports)
      std::ofstream(m_dir / p.file) << PassportXml(p, seed++);
    m_server = std::make_unique<data_server::TestServer>(m_dir);
  }
  ~Catalogue()
  {
    m_server.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  data_server::TestServer& server() { return *m_server; }
  std::unique_ptr<Data> Open(const std::string& file)
  {
    return std::make_unique<Data>(m_server->passport(file), m_server->port(), m_server->host());
  }
  int64_t FrameRequests() { return m_server->control().Calls("GetVideoFrames"); }

private:
  std::filesystem::path m_dir;
  std::unique_ptr<data_server::TestServer> m_server;
};

}  // namespace video_test
