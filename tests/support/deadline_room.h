#pragma once

#include <chrono>

#include "quorvex_data_lib/quorvex_data.h"

namespace test_support {

// How many times the program's deadlines are stretched where a test hands them in to get the
// server's answers, not to see a deadline run out. ThreadSanitizer runs our code and gRPC's
// inline code many times slower, with three test binaries on six shared cores, so a batch of
// blocks can stay without a reply for longer than the program's idle deadline. Every other build
// keeps the program's own figures. A case that tests a deadline keeps its own clock.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kDeadlineRoom = 10;
#else
inline constexpr int kDeadlineRoom = 1;
#endif

// `deadlines` (the program's, unless given) with room: each one kDeadlineRoom times as long.
inline quorvex_data_lib::Deadlines Roomy(quorvex_data_lib::Deadlines deadlines = {})
{
  for (std::chrono::milliseconds* each :
       {&deadlines.call, &deadlines.notebook, &deadlines.close, &deadlines.readout,
        &deadlines.block, &deadlines.batch_idle})
    *each *= kDeadlineRoom;
  return deadlines;
}

}  // namespace test_support
