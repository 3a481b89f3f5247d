#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "utils/utf8_path.h"

namespace bench_support {

// A data server that the benchmark did not start, so that its reply building runs on cores of
// its own and not beside the viewer it serves, as in the field:
//   quorvex-data-server --catalog DIR --port N          (pinned elsewhere, e.g. taskset -c 5)
//   QUORVEX_BENCH_SERVER=127.0.0.1:N QUORVEX_BENCH_CATALOG=DIR ./draw_data_widget_bench
// DIR is the catalogue folder as that server names it. A benchmark that reads the in-process
// server's counters leaves those counters out when it talks to an outside server.
struct OutsideServer
{
  std::string host;
  int port = 0;
  std::filesystem::path catalog;

  // The outside server's passport of the same file name as `local`, a passport of the
  // in-process server's catalogue; copied into the outside catalogue when it is not there yet
  // (a dense twin written for this run).
  std::string passport(const std::string& local) const
  {
    const std::filesystem::path there = catalog / utils::path_from_utf8(local).filename();
    std::error_code ec;
    if (!std::filesystem::exists(there, ec))
      std::filesystem::copy_file(utils::path_from_utf8(local), there);
    return utils::to_utf8(there);
  }
};

// The outside server that QUORVEX_BENCH_SERVER (host:port) and QUORVEX_BENCH_CATALOG name, or
// none when QUORVEX_BENCH_SERVER is not set. Throws when either is malformed.
inline std::optional<OutsideServer> OutsideServerFromEnvironment()
{
  const char* address = std::getenv("QUORVEX_BENCH_SERVER");
  if (!address || !*address)
    return std::nullopt;
  const std::string text = address;
  const size_t colon = text.rfind(':');
  const char* catalog = std::getenv("QUORVEX_BENCH_CATALOG");
  if (colon == std::string::npos || colon == 0 || !catalog || !*catalog)
    throw std::runtime_error("QUORVEX_BENCH_SERVER=host:port needs QUORVEX_BENCH_CATALOG=folder");
  OutsideServer server;
  server.host = text.substr(0, colon);
  char* end = nullptr;
  const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535)
    throw std::runtime_error("QUORVEX_BENCH_SERVER: bad port in " + text);
  server.port = static_cast<int>(port);
  server.catalog = catalog;
  if (!std::filesystem::is_directory(server.catalog))
    throw std::runtime_error("QUORVEX_BENCH_CATALOG: no folder " + utils::to_utf8(server.catalog));
  std::fprintf(stderr, "data from the outside server %s, passports in %s\n", text.c_str(), catalog);
  return server;
}

}  // namespace bench_support
