// Video through the client: the channels, frames streamed until the callback stops them, and a
// video call cancelled before or during its run.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/client_fixture.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace client_test;
using namespace quorvex_data_lib;

TEST_F(ClientTest, FramesStopWhenTheCallbackSaysSo)
{
  auto client = open();
  const auto channels = client->open_video();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].name, "cam_left");
  EXPECT_EQ(channels[1].readable_name, "Right rail");

  int calls = 0;
  client->get_frames(1, 0, std::nullopt, 50,
                     [&](int mm, int next_mm, const uint8_t* data, unsigned long long size) {
                       ++calls;
                       EXPECT_LT(mm, next_mm);
                       EXPECT_NE(data, nullptr);
                       EXPECT_GT(size, 0u);
                       return false;
                     });
  EXPECT_EQ(calls, 1);

  std::vector<int> starts;
  client->get_frames(0, 0, std::nullopt, 3, [&](int mm, int, const uint8_t*, unsigned long long) {
    starts.push_back(mm);
    return true;
  });
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_LT(starts[0], starts[1]);
  EXPECT_LT(starts[1], starts[2]);

  // A stream that ends without a frame is a success that delivers nothing.
  starts.clear();
  client->get_frames(0, 3000000, std::nullopt, 3,
                     [&](int mm, int, const uint8_t*, unsigned long long) {
                       starts.push_back(mm);
                       return true;
                     });
  EXPECT_TRUE(starts.empty());
}

// A video call cancelled from another thread ends as cancelled whenever the cancel comes: before
// its run (nothing is sent), or while its stream waits for the server (held).
TEST_F(ClientTest, AVideoCallCancelledBeforeOrDuringItsRunEndsCancelled)
{
  auto client = open();
  ASSERT_EQ(client->open_video().size(), 2u);
  auto& control = server.control();
  const auto frames = [] {
    return [](int, int, const uint8_t*, unsigned long long) { return true; };
  };
  for (const bool before_run : {true, false}) {
    SCOPED_TRACE(before_run ? "before the run" : "while the server holds the stream");
    deadlines.block = test_support::kPatience;
    client->set_deadlines(deadlines);
    const int64_t sent = control.Calls("GetVideoFrames");
    const std::unique_ptr<QuorvexData::VideoCall> call = client->video_call(0, 0, std::nullopt, 3);
    if (before_run) {
      call->cancel();
      // Cancelled by the call itself, or by its ClientContext, which keeps a cancel that comes
      // before the call is made: either way nothing is sent.
      const std::string failure = error_text([&] { call->run(frames()); });
      EXPECT_EQ(failure.rfind("Failed to get video frames: 1: ", 0), 0u) << failure;
      EXPECT_EQ(control.Calls("GetVideoFrames"), sent) << "sent after its cancel";
      continue;
    }
    control.HoldCalls(true, "GetVideoFrames");
    std::string failure;
    std::jthread running([&] { failure = error_text([&] { call->run(frames()); }); });
    ASSERT_TRUE(wait_for_held_calls(control, 1));
    call->cancel();
    running.join();
    control.HoldCalls(false);
    EXPECT_EQ(failure.rfind("Failed to get video frames: 1: ", 0), 0u) << failure;
  }
}

}  // namespace
