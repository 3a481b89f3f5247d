#include "quorvex_data_lib/blocking_calls.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace quorvex_data_lib {

namespace {

struct Watch
{
  std::mutex mutex;
  std::shared_ptr<const BlockingCallWatch> watch;
  // Read without the lock on every call: unarmed, noting costs one load.
  std::atomic<bool> armed = false;
};

Watch& the_watch()
{
  static Watch watch;
  return watch;
}

}  // namespace

void set_blocking_call_watch(BlockingCallWatch watch)
{
  Watch& state = the_watch();
  const std::lock_guard lock(state.mutex);
  state.armed = static_cast<bool>(watch);
  state.watch = watch ? std::make_shared<const BlockingCallWatch>(std::move(watch)) : nullptr;
}

void note_blocking_call(std::string_view call)
{
  Watch& state = the_watch();
  if (!state.armed)
    return;
  std::shared_ptr<const BlockingCallWatch> watch;
  {
    const std::lock_guard lock(state.mutex);
    watch = state.watch;
  }
  // Called outside the lock: a watch may disarm itself.
  if (watch)
    (*watch)(call);
}

}  // namespace quorvex_data_lib
