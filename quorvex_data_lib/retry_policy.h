#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace quorvex_data_lib {

// How the program asks the server again, in one place: every pause before a block or a call is
// asked for again, the rule by which it grows, and how long a frame waits for blocks. A value,
// handed to each owner (the controller builds one, ApplicationEnv::retry, and hands it down; tests
// hand in their own); `RetryPolicy{}` holds the program's figures. The owners:
// - block_pause: data::BlockCache, for a block answered unreadable, unanswered, or refused past
//   the loaded stretch: that block alone waits block_pause.first, doubled with each such answer
//   up to block_pause.longest (next), before it is asked for again;
// - server_pause: data::BlockCache after a load that found no server (no miss is loaded until it
//   has passed), and the client (QuorvexData::set_retry_policy, through ServerWatch::hold_back)
//   after a call ran out its deadline (every call held back; GetData alone after GetData went
//   unanswered). While GetData goes unanswered or the channel is not connected, the first request
//   of a batch goes alone (quorvex_data_lib/client_batch.cpp), the rest once it has answered;
// - tiles: draw_widget::TileRetry, the repaint of a view whose tiles lack blocks: after
//   tiles.first, doubled (next) up to tiles.longest while the server answers; blocks' news
//   gathered over tiles.gather; the server looked at every tiles.poll while it does not answer;
// - frame_wait: how long a frame waits for its blocks on their way (Data::set_block_wait,
//   through the controller); none: until they come.
struct RetryPolicy
{
  using ms = std::chrono::milliseconds;

  struct BlockPause
  {
    ms first{2000};
    ms longest{10 * 60 * 1000};
    // The pause after one more such answer, given the last one (0: none yet).
    constexpr ms next(ms last) const
    {
      return last.count() == 0 ? first : std::min(last * 2, longest);
    }
  };

  struct TileBackOff
  {
    ms poll{1000};
    ms first{1000};
    ms longest{8000};
    ms gather{250};
    // The wait after `wait` while tiles stay incomplete and the server answers.
    constexpr ms next(ms wait) const { return std::min(wait * 2, longest); }
  };

  BlockPause block_pause{};
  ms server_pause{2000};
  TileBackOff tiles{};
  // 100 ms: what the bundled server on the same machine takes to give every block of a new 1 km
  // view, so that a server that answers at once is drawn whole in one frame, and a slow one never
  // keeps the window from answering for longer than a frame's drawing and this.
  std::optional<ms> frame_wait = ms{100};

  // The policy of a block cache or client built alone (tests, tools), until it is handed one: no
  // server pause, every miss loaded and every call sent.
  static constexpr RetryPolicy alone()
  {
    RetryPolicy policy;
    policy.server_pause = ms{0};
    return policy;
  }
};

}  // namespace quorvex_data_lib
