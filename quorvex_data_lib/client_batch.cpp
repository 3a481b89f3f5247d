// Blocks asked for together: a batch of GetData requests, at most so many in flight, sent and
// taken without a thread of the client's (get_blocks, and start_blocks, advance_blocks and
// finish_blocks for a batch taken in steps).

#include "quorvex_data_lib/client_impl.h"

#include "quorvex_data_lib/block_reply.h"
#include "quorvex_data_lib/block_request.h"
#include "quorvex_data_lib/blocking_calls.h"
#include "utils/handover.h"

#include <grpcpp/alarm.h>
#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <limits>
#include <mutex>

namespace quorvex_data_lib {

// The state of one batch of GetData requests: sent through gRPC's callback interface, whose
// threads only put each ended call in the batch's inbox and tell the client's block listener; the
// thread that runs the batch takes the inbox, reads the replies and sends the next requests.
// Sending the first requests (start) and taking the replies (run) are apart, so the server can
// work on the requests while the caller does something else.
//
// A call ends for want of an answer (the idle deadline) only when no GetData reply of the client
// has come for batch_idle since it was sent: a slow server that keeps answering keeps every call
// going, however long each takes, so that no block is asked for twice. An alarm tells the
// listener when the next call would run out, so that a caller that waits for no event still
// takes the failure.
class QuorvexData::Impl::Batch : public QuorvexData::PendingBlocks
{
public:
  Batch(Impl& impl, const std::vector<std::pair<int, int>>& ranges, int in_flight,
        bool stop_after_transport)
      : m_impl(impl), m_ranges(ranges), m_limit(static_cast<size_t>(std::max(in_flight, 1))),
        m_stop_after_transport(stop_after_transport), m_blocks(ranges.size()),
        m_outcomes(ranges.size(), BlockOutcome::skipped), m_ends(ranges.size(), 0),
        m_idle_text(fmt::format("{}: no reply within {} ms",
                                static_cast<int>(grpc::StatusCode::DEADLINE_EXCEEDED),
                                impl.m_deadlines.batch_idle.count()))
  {
    // The slots of earlier batches are used again.
    m_calls.swap(impl.m_block_calls);
  }

  // Cancels every call still in flight and the alarm, and waits until their callbacks have
  // returned (also on a throw); hands the slots back for the next batch.
  ~Batch() override
  {
    for (auto& call : m_calls)
      if (call->context)
        call->context->TryCancel();
    if (m_alarm)
      m_alarm->Cancel();
    m_impl.m_blocks_in_flight -= m_active;
    {
      std::unique_lock lock(m_mutex);
      m_ended.wait(lock, [this] { return m_outstanding == 0; });
    }
    m_alarm.reset();
    for (auto& call : m_calls)
      call->context.reset();
    if (m_impl.m_block_calls.empty())
      m_impl.m_block_calls.swap(m_calls);
  }

  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Sends the first requests; while the server watch holds calls back nothing is sent and the
  // blocks fail at once.
  void start()
  {
    if (m_impl.m_watch.hold_back_blocks(m_impl.m_pause)) {
      // The server ran out a deadline a moment ago: nothing is sent, the first block says why.
      const size_t n = m_ranges.size();
      if (const size_t first = next_sendable(); first < n) {
        fail(first,
             with_status(block_failure(m_ranges[first].first, m_ends[first]), not_answering()),
             true);
        m_next = first + 1;
      }
      for (; !m_stop_after_transport && m_next < n; ++m_next)
        m_outcomes[m_next] = BlockOutcome::unreachable;
      m_next = n;
      return;
    }
    // Unless the channel is connected, the first request goes alone: a server that cannot be
    // reached costs one failed request, as it does a single load, and the rest follow once it
    // has answered. So, too, while GetData goes unanswered: a server that takes GetData and
    // answers none costs one request per batch, not one per block.
    fill(m_impl.m_factory.connected() && !m_impl.m_watch.blocks_unanswered() ? m_limit : 1);
  }

  // Takes the replies and sends the next requests until every block is done.
  void run() { run_until(std::nullopt); }

  // The same until every block is done or `until` has passed, whichever comes first; what is still
  // in flight then stays in flight (the alarm tells the listener when it would run out). True
  // when every block is done.
  bool run_until(std::optional<std::chrono::system_clock::time_point> until)
  {
    // A clock handed in moves only when its owner moves it: it is looked at again this often.
    constexpr auto kHandedClockLook = std::chrono::milliseconds(20);
    while (m_active > 0) {
      std::vector<BlockCall*> ended;
      {
        std::unique_lock lock(m_mutex);
        if (m_inbox.empty()) {
          std::optional<std::chrono::system_clock::time_point> wake = until;
          if (const auto idle = next_idle_end()) {
            auto left =
                std::max(*idle - m_impl.batch_now(), std::chrono::steady_clock::duration{0});
            if (m_impl.batch_clock_held())
              left = std::min<std::chrono::steady_clock::duration>(left, kHandedClockLook);
            const auto at = std::chrono::system_clock::now() +
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(left);
            wake = wake ? std::min(*wake, at) : at;
          }
          const auto arrived = [this] { return !m_inbox.empty(); };
          if (wake)
            m_arrived.wait_until(lock, *wake, arrived);
          else
            m_arrived.wait(lock, arrived);
        }
        ended.swap(m_inbox);
        if (m_alarm_rang) {
          m_alarm_rang = false;
          m_alarm_set = false;
        }
      }
      for (BlockCall* call : ended) {
        if (call->idle_cancelled) {
          call->context.reset();  // counted as ended when it was cancelled
          continue;
        }
        --m_active;
        --m_impl.m_blocks_in_flight;
        m_impl.m_block_heard = m_impl.batch_now();
        take_reply(*call);
      }
      if (!ended.empty() || end_idle_calls())
        continue;
      if (until && std::chrono::system_clock::now() >= *until) {
        set_alarm();
        return false;
      }
    }
    return true;
  }

  // The blocks and how each went, once run has returned.
  std::vector<BlockOutcome> take(std::vector<DataBlock>& blocks)
  {
    blocks = std::move(m_blocks);
    return std::move(m_outcomes);
  }

  bool done() const { return m_active == 0; }

  // The blocks done since the last call (all that are left once the batch is done, those never
  // sent as `skipped`).
  std::vector<DoneBlock> take_done()
  {
    std::vector<DoneBlock> done;
    m_handed.resize(m_ranges.size(), false);
    for (size_t i = 0; i < m_ranges.size(); ++i) {
      if (m_handed[i] || (m_outcomes[i] == BlockOutcome::skipped && m_active > 0))
        continue;
      m_handed[i] = true;
      done.push_back({i, m_outcomes[i], std::move(m_blocks[i])});
    }
    return done;
  }

private:
  // A failure is reported as the single load reports it: its text on stderr.
  void fail(size_t index, const std::string& text, bool transport)
  {
    if (transport)
      std::cerr << text << "\n";
    else
      m_impl.note_refused(m_ranges[index].first, text);
    m_outcomes[index] = transport ? BlockOutcome::unreachable : BlockOutcome::refused;
  }

  // When `call` runs out: batch_idle after it was sent or after the client's last GetData reply,
  // whichever is later.
  std::chrono::steady_clock::time_point idle_end(const BlockCall& call) const
  {
    return std::max(call.sent, m_impl.m_block_heard) + m_impl.m_deadlines.batch_idle;
  }

  // When the first call still waiting runs out; none when none waits.
  std::optional<std::chrono::steady_clock::time_point> next_idle_end() const
  {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto& call : m_calls)
      if (call->context && !call->idle_cancelled)
        first = first ? std::min(*first, idle_end(*call)) : idle_end(*call);
    return first;
  }

  // Cancels the calls that ran out: the server took them and answers no GetData. They end now as
  // unanswered blocks, named on one line (their callbacks only give their slots back); nothing
  // more is sent. True when it cancelled any.
  bool end_idle_calls()
  {
    const auto now = m_impl.batch_now();
    size_t count = 0;
    int32_t first = std::numeric_limits<int32_t>::max();
    int32_t last = std::numeric_limits<int32_t>::min();
    for (auto& call : m_calls)
      if (call->context && !call->idle_cancelled && idle_end(*call) <= now) {
        call->idle_cancelled = true;
        call->context->TryCancel();
        m_outcomes[call->index] = BlockOutcome::unanswered;
        --m_active;
        --m_impl.m_blocks_in_flight;
        ++count;
        first = std::min(first, m_ranges[call->index].first);
        last = std::max(last, m_ends[call->index]);
      }
    if (count == 0)
      return false;
    m_stopped = true;
    // Only GetData is held back for it: the other calls go while the server answers them.
    m_impl.m_watch.note_blocks_unanswered();
    std::cerr << fmt::format("Failed to get {} block{} from [{}-{}]: {}\n", count,
                             count == 1 ? "" : "s", first, last, m_idle_text);
    return true;
  }

  // Has the listener told when the first call still waiting would run out (on the batch clock
  // read as the system's); one alarm at a time.
  void set_alarm()
  {
    const auto idle = next_idle_end();
    if (!idle || m_alarm_set)
      return;
    const auto left = std::max(*idle - m_impl.batch_now(), std::chrono::steady_clock::duration{0});
    m_alarm = std::make_unique<grpc::Alarm>();
    m_alarm_set = true;
    {
      const std::lock_guard lock(m_mutex);
      ++m_outstanding;
    }
    m_handover.publish();
    m_alarm->Set(std::chrono::system_clock::now() +
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(left),
                 [this](bool) {
                   m_handover.receive();
                   {
                     const std::lock_guard lock(m_mutex);
                     m_alarm_rang = true;
                   }
                   (*m_notifier)();
                   const std::lock_guard lock(m_mutex);
                   --m_outstanding;
                   m_ended.notify_all();
                 });
  }

  // Called on a thread of gRPC's when a call has ended.
  void ended(BlockCall& call, grpc::Status status)
  {
    {
      const std::lock_guard lock(m_mutex);
      call.status = std::move(status);
      m_inbox.push_back(&call);
    }
    m_arrived.notify_all();
    (*m_notifier)();
    const std::lock_guard lock(m_mutex);
    --m_outstanding;
    m_ended.notify_all();
  }

  // No deadline per request: a request ends for want of an answer only when the client has heard
  // no GetData reply for batch_idle (end_idle_calls), so a long batch that keeps getting replies
  // is never cut short.
  void send(BlockCall& call)
  {
    call.context = std::make_unique<grpc::ClientContext>();
    call.handle_id = m_impl.m_handle.id();
    call.sent = m_impl.batch_now();
    *call.request.mutable_handle() = m_impl.m_handle;
    grpc::Slice bytes(call.request.SerializeAsString());
    call.request_bytes = grpc::ByteBuffer(&bytes, 1);
    {
      const std::lock_guard lock(m_mutex);
      ++m_outstanding;
    }
    ++m_active;
    ++m_impl.m_blocks_in_flight;
    m_handover.publish();
    m_generic.UnaryCall(call.context.get(), get_data_method(), grpc::StubOptions(),
                        &call.request_bytes, &call.reply, [this, &call](grpc::Status status) {
                          m_handover.receive();
                          ended(call, std::move(status));
                        });
  }

  void start_call(BlockCall& call, size_t index)
  {
    call.index = index;
    call.retried = false;
    call.idle_cancelled = false;
    call.reply.Clear();
    fill_request(m_ranges[index].first, m_ends[index], true, true, true, call.request);
    send(call);
  }

  // The next block that can be sent, or n; a block whose end cannot be formed fails at once.
  size_t next_sendable()
  {
    const size_t n = m_ranges.size();
    while (m_next < n) {
      try {
        m_ends[m_next] = checked_end(m_ranges[m_next].first, m_ranges[m_next].second);
        return m_next;
      } catch (const std::exception& e) {
        fail(m_next++, e.what(), false);
      }
    }
    return n;
  }

  void fill(size_t most)
  {
    while (!m_stopped && m_active < most && next_sendable() < m_ranges.size()) {
      BlockCall* idle = nullptr;
      for (auto& call : m_calls)
        if (!call->context)
          idle = call.get();
      if (!idle) {
        m_calls.push_back(std::make_unique<BlockCall>());
        idle = m_calls.back().get();
      }
      start_call(*idle, m_next++);
    }
  }

  void take_reply(BlockCall& call)
  {
    call.context.reset();
    const size_t index = call.index;
    m_impl.m_watch.note_block(call.status);
    if (is_stale_handle(call.status) && !call.retried &&
        m_impl.m_blocks_refused_on != call.handle_id) {
      // The server dropped the recording: reopen it once (unless a call answered before this one
      // already did) and send this request again on the new handle.
      bool reopened = true;
      if (call.handle_id == m_impl.m_handle.id() || m_impl.m_handle.id() == 0) {
        m_impl.m_handle.set_id(0);
        try {
          m_impl.open();
        } catch (const std::exception& e) {
          fail(index, e.what(), dynamic_cast<const TransportError*>(&e) != nullptr);
          reopened = false;
        }
      }
      if (reopened) {
        call.retried = true;
        call.reply.Clear();
        send(call);
        return;
      }
    } else if (!call.status.ok()) {
      if (call.retried && is_stale_handle(call.status))
        m_impl.m_blocks_refused_on = call.handle_id;
      const bool transport =
          QuorvexData::is_transport_failure(static_cast<int>(call.status.error_code()));
      fail(index, with_status(block_failure(m_ranges[index].first, m_ends[index]), call.status),
           transport);
    } else {
      DataBlock& block = m_blocks[index];
      BlockReply& reply = m_impl.m_block_reply;
      // Read where gRPC received it, slice by slice.
      auto& slices = m_impl.m_reply_slices;
      auto& pieces = m_impl.m_reply_pieces;
      slices.clear();
      pieces.clear();
      bool well_formed = call.reply.Dump(&slices).ok();
      for (const grpc::Slice& slice : slices)
        pieces.emplace_back(reinterpret_cast<const char*>(slice.begin()), slice.size());
      well_formed = well_formed && reply.parse(pieces);
      slices.clear();
      call.reply.Clear();
      if (!well_formed) {
        m_outcomes[index] = BlockOutcome::unreadable;
        m_impl.note_unreadable(
            m_ranges[index].first,
            with_status(block_failure(m_ranges[index].first, m_ends[index]), malformed_block()));
      } else {
        m_impl.convert_block(m_ranges[index].first, m_ends[index], reply, block);
        m_outcomes[index] = BlockOutcome::loaded;
      }
    }
    if (m_stop_after_transport && m_outcomes[index] == BlockOutcome::unreachable)
      m_stopped = true;
    fill(m_limit);
  }

  Impl& m_impl;
  std::vector<std::pair<int, int>> m_ranges;
  size_t m_limit;
  bool m_stop_after_transport;
  std::vector<DataBlock> m_blocks;
  std::vector<BlockOutcome> m_outcomes;
  std::vector<int32_t> m_ends;
  std::string m_idle_text;
  grpc::GenericStub m_generic{m_impl.m_factory.channel()};
  std::shared_ptr<BlockNotifier> m_notifier = m_impl.m_block_notifier;
  std::vector<std::unique_ptr<BlockCall>> m_calls;
  // Shared with gRPC's threads: the calls that ended and are not yet taken, the callbacks that
  // have not returned yet (calls and the alarm), and whether the alarm rang.
  std::mutex m_mutex;
  // Orders what this batch wrote before a call or the alarm started before the callback that
  // ends it, for ThreadSanitizer (utils::Handover).
  utils::Handover m_handover;
  std::condition_variable m_arrived;
  std::condition_variable m_ended;
  std::vector<BlockCall*> m_inbox;
  size_t m_outstanding = 0;
  bool m_alarm_rang = false;
  std::unique_ptr<grpc::Alarm> m_alarm;
  bool m_alarm_set = false;
  size_t m_active = 0;
  size_t m_next = 0;
  bool m_stopped = false;
  std::vector<bool> m_handed;  // blocks handed out by take_done
};

std::vector<QuorvexData::BlockOutcome>
QuorvexData::Impl::get_blocks(const std::vector<std::pair<int, int>>& ranges,
                              std::vector<DataBlock>& blocks, int in_flight,
                              bool stop_after_transport)
{
  Batch batch(*this, ranges, in_flight, stop_after_transport);
  batch.start();
  batch.run();
  return batch.take(blocks);
}

std::unique_ptr<QuorvexData::PendingBlocks>
QuorvexData::Impl::start_blocks(const std::vector<std::pair<int, int>>& ranges, int in_flight,
                                bool stop_after_transport)
{
  auto batch = std::make_unique<Batch>(*this, ranges, in_flight, stop_after_transport);
  batch->start();
  return batch;
}

std::vector<QuorvexData::BlockOutcome>
QuorvexData::Impl::finish_blocks(std::unique_ptr<PendingBlocks> pending,
                                 std::vector<DataBlock>& blocks)
{
  auto& batch = static_cast<Batch&>(*pending);
  batch.run();
  return batch.take(blocks);
}

std::vector<QuorvexData::DoneBlock>
QuorvexData::advance_blocks(PendingBlocks& pending, std::optional<std::chrono::milliseconds> most)
{
  auto& batch = static_cast<Impl::Batch&>(pending);
  std::optional<std::chrono::system_clock::time_point> until;
  if (most)
    until = std::chrono::system_clock::now() + *most;
  // A look at what has come already waits for nothing.
  if (!most)
    note_blocking_call("GetData");
  else if (most->count() > 0)
    note_blocking_call("GetData within a budget");
  batch.run_until(until);
  return batch.take_done();
}

bool QuorvexData::blocks_done(const PendingBlocks& pending)
{
  return static_cast<const Impl::Batch&>(pending).done();
}

}  // namespace quorvex_data_lib
