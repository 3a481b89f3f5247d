#pragma once

#include <chrono>

namespace test_support {

// How long a test waits for an event (a window exposed, a timer fired, a program started or
// ended, a server back) before it gives up. A wait ends at its event, so a generous patience costs
// nothing when the event comes; it is only there so that a fault ends the test instead of hanging
// it. Minutes, because a sanitizer build with a software renderer, on two cores shared with
// other work, can be twenty times slower than a quiet machine.
inline constexpr std::chrono::minutes kPatience{5};
inline constexpr int kPatienceMs =
    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());

}  // namespace test_support
