// A race of ours that the ThreadSanitizer suppressions (tests/tsan.supp) must leave reported: a
// slot run by Qt's event loop and a std::thread write the same int, with nothing ordering them.
// The flag between them is a relaxed atomic, which orders nothing: it only makes both writes
// happen before the program ends. Built only in the ThreadSanitizer build folder; ctest expects
// the report.

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

namespace {

// Out of line and different, so that each write has a frame of ours of its own on top of its
// stack.
__attribute__((noinline)) void count_in_slot(int* shared)
{
  ++*shared;
}

__attribute__((noinline)) void count_on_thread(int* shared)
{
  *shared += 2;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  auto* shared = new int(0);
  std::atomic<bool> slot_ran = false;
  std::thread thread([&] {
    while (!slot_ran.load(std::memory_order_relaxed))
      std::this_thread::yield();
    count_on_thread(shared);
  });
  QTimer::singleShot(0, &app, [&] {
    count_in_slot(shared);
    slot_ran.store(true, std::memory_order_relaxed);
    app.quit();
  });
  const int result = app.exec();
  thread.join();
  delete shared;
  return result;
}
