#pragma once

#include <functional>
#include <string_view>

namespace quorvex_data_lib {

// Test seam: `watch` is called, on the calling thread, with the name of the server call at the
// start of every operation of the client that waits for the server on the thread that calls it
// ("OpenData", "GetDataRange", "CloseData", "GetData within a budget" for a wait bounded by the
// caller, ...). Empty (the default) removes it. A test arms it once the window is shown and
// records or fails the calls made on the GUI thread: no server call may wait there after start-up.
using BlockingCallWatch = std::function<void(std::string_view call)>;
void set_blocking_call_watch(BlockingCallWatch watch);

// Tells the watch, if one is set, that `call` is about to wait for the server on this thread.
void note_blocking_call(std::string_view call);

}  // namespace quorvex_data_lib
