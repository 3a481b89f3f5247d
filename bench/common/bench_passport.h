#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "data_server/test_server.h"

namespace bench_support {

// The recording a load, open or drawing benchmark opens: by default the dense twin of the sample
// passport `file_name` (grain on 40 % of the millimetres, the sample density before the sample
// recordings were made sparse), so that its figures compare the same work across versions. With
// QUORVEX_BENCH_SAMPLES=sparse it opens the sample passport itself, for a side-by-side run with
// a tree that has no dense twin.
inline std::string BenchPassport(const data_server::TestServer& server,
                                 const std::string& file_name)
{
  const char* samples = std::getenv("QUORVEX_BENCH_SAMPLES");
  if (samples && std::strcmp(samples, "sparse") == 0)
    return server.passport(file_name);
  return server.dense_passport(file_name);
}

}  // namespace bench_support
