/*
 * Serves one open recording: blocks through the block cache, the rest through a client that the
 * offline form does not have. Construction settles the block length; BlockStart then turns
 * coordinates into the block starts that key the cache, the holds and the walks. Range answers,
 * block news and server news from the client's threads are posted to receivers made here, so the
 * state they change is touched on one thread. The destructor silences and cancels these sources
 * before what they capture goes.
 */
#include "data/data.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "data/block_hold.h"
#include "data/closing_calls.h"
#include "data/posted_calls.h"
#include "data/time_logger.h"
#include "quorvex_data_lib/quorvex_data.h"

namespace {

constexpr int64_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();

int32_t checked_block_len(int32_t len)
{
  // Every block computation divides by the length and steps by it.
  if (len <= 0)
    throw std::runtime_error(fmt::format("Data: invalid block length {}", len));
  // A view spans at most Data::kMaxBlocksAcross blocks: shorter blocks would leave no useful width
  // to look at.
  if (len < Data::kMinBlockLength)
    throw std::runtime_error(
        fmt::format("Data: block length {} mm is too short to draw (at least {} mm)", len,
                    Data::kMinBlockLength));
  return len;
}

// The answer for each of `coords`, in their order; empty where there is none.
std::vector<std::optional<quorvex_data_lib::PathCoord>>
in_order(const std::map<int, std::optional<quorvex_data_lib::PathCoord>>& answers,
         const std::vector<int32_t>& coords)
{
  std::vector<std::optional<quorvex_data_lib::PathCoord>> result;
  result.reserve(coords.size());
  for (int32_t coord : coords) {
    // Repeated coordinates each get the same answer, so the result is as long as `coords` and
    // entry i answers coords[i].
    const auto it = answers.find(coord);
    result.push_back(it == answers.end() ? std::nullopt : it->second);
  }
  return result;
}

}  // namespace

Data::Data(const std::filesystem::path& psp_path, int port, std::string host,
           std::shared_ptr<quorvex_data_lib::CallCancel> cancel,
           const quorvex_data_lib::Deadlines& deadlines)
{
  if (port < 0)
    port = kDefaultPort;
  m_client = std::make_unique<quorvex_data_lib::QuorvexData>(psp_path, host, port, deadlines,
                                                             std::move(cancel));
  m_cache.set_source(*m_client);
  m_cache.set_refused_listener([this](size_t count) {
    m_refused_blocks = count;
    if (m_unreadable_listener)
      m_unreadable_listener(unreadable_blocks());
  });
  // The cache starts with RetryPolicy::alone(), under which every miss is loaded; from here it and
  // the client share the default policy.
  set_retry_policy(quorvex_data_lib::RetryPolicy{});
  m_notebook = std::make_unique<data::Notebook>(*m_client);
  quorvex_data_lib::DataRange range;
  m_client->fetch_coords(range);
  m_block_len = checked_block_len(range.block_length);
  // Kept apart from m_range, which moves with later answers: ClampToRecording goes on using the
  // range the recording opened with.
  m_opening_range = {range.start_mm, range.end_mm};
  m_range = m_opening_range;
  m_client->fetch_info(m_info, &m_info_replaced, &m_info_shortened);
  m_channels = std::make_unique<data::Channels>(m_info);
  m_orientation = m_info.orientation != 0 ? data::eBoiler : data::eGenerator;
}

// With no client, the cache loads one block after another through the given function, and server
// queries such as OpenVideo answer empty. The retry policy stays RetryPolicy::alone() until it is
// set.
Data::Data(Offline offline)
{
  m_cache.set_loader(std::move(offline.loader));
  m_notebook = std::make_unique<data::Notebook>(offline.notebook);
  m_offline_range = offline.range;
  m_opening_range = {offline.range.start_mm, offline.range.end_mm};
  m_range = m_opening_range;
  m_block_len = checked_block_len(offline.range.block_length);
  m_info = std::move(offline.info);
  m_channels = std::make_unique<data::Channels>(m_info);
  m_orientation = m_info.orientation != 0 ? data::eBoiler : data::eGenerator;
}

Data::~Data()
{
  // No more news from the client's threads: the receiver goes with the members.
  if (m_client) {
    m_client->set_block_listener(nullptr);
    m_client->set_server_news(nullptr);
  }
  // A range request on its way is cancelled and waited for before what takes its answer goes:
  // no answer is posted after this.
  m_range_call.reset();
  m_range_receiver.reset();
  // Up to thousands of cached blocks, which take seconds to free: freed on the closings' thread,
  // not the one letting the recording go (the window's). A block a view still holds goes with it.
  if (m_closings)
    m_closings->Free(m_cache.release_blocks());
  // Release in the documented order: the notebook store first, the client (which closes the
  // recording on the server) last.
  m_notebook.reset();
  m_channels.reset();
}

// Sends the closing without waiting for its answer. Without a ClosingCalls nothing is sent here,
// and the client closes the recording when it goes.
Data::Closer::~Closer()
{
  if (data.m_closings && data.m_client)
    data.m_closings->Close(*data.m_client);
}

// Answers at once with the last known range and asks for a newer one in the background, one
// request at a time. If a recording opened as 0 to 5000 has grown to 6000, the first call still
// returns 5000; a call after take_range has run returns 6000.
std::pair<int32_t, int32_t> Data::coords()
{
  if (!m_client)
    return {m_offline_range.start_mm, m_offline_range.end_mm};
  if (m_range_call)
    return m_range;
  if (!m_range_receiver)
    m_range_receiver = std::make_unique<data::PostedCalls>();
  data::PostedCalls* receiver = m_range_receiver.get();
  try {
    // The answer is taken on this thread; the receiver goes only after the call has ended.
    m_range_call =
        m_client->start_range([this, receiver] { receiver->post([this] { take_range(); }); });
  } catch (const std::exception& e) {
    // Held back while the server does not answer: the last answer stands.
    std::cerr << "Data::coords: " << e.what() << "\n";
  }
  return m_range;
}

void Data::take_range()
{
  if (!m_range_call)
    return;
  // Moved out first, so that m_range_call is empty even if finish_range throws and the next
  // coords() can ask again; a failure leaves m_range as it was.
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_range_call);
  try {
    const auto range = m_client->finish_range(*call);
    m_range = {range.start_mm, range.end_mm};
  } catch (const std::exception& e) {
    std::cerr << "Data::coords: " << e.what() << "\n";
  }
}

std::vector<const data::Channel*> Data::channels(const data::ChannelKeys& keys) const
{
  std::vector<const data::Channel*> result;
  if (keys.empty())
    return result;
  // The result follows the order of the channel list, not of `keys`, and its pointers lead into
  // m_channels: they end with this Data.
  for (const auto& channel : m_channels->items())
    if (keys.contains(channel.key()))
      result.push_back(&channel);
  return result;
}

int Data::get_trend(const data::ChannelKey& key) const
{
  return m_channels->get_trend(key, m_orientation);
}

std::vector<quorvex_data_lib::VideoChannelDescription> Data::OpenVideo()
{
  if (!m_client)
    return {};
  return m_client->open_video();
}

std::unique_ptr<quorvex_data_lib::PendingCall>
Data::StartVideoChannels(std::function<void()> on_done)
{
  if (!m_client)
    return nullptr;
  return m_client->start_video_channels(std::move(on_done));
}

std::vector<quorvex_data_lib::VideoChannelDescription>
Data::FinishVideoChannels(quorvex_data_lib::PendingCall& pending)
{
  return m_client->finish_video_channels(pending);
}

void Data::GetFrames(uint64_t num, int32_t from, std::optional<int32_t> to, int32_t max_frames,
                     const FrameCallback& callback)
{
  if (!m_client || !callback)
    return;
  m_client->get_frames(
      num, from, to, max_frames,
      [&callback](int mm, int next_mm, const uint8_t* bytes, unsigned long long size) {
        return callback(mm, next_mm, bytes, static_cast<size_t>(size));
      });
}

std::unique_ptr<quorvex_data_lib::QuorvexData::VideoCall>
Data::VideoCall(uint64_t num, int32_t from, std::optional<int32_t> to, int32_t max_frames)
{
  if (!m_client)
    return nullptr;
  return m_client->video_call(num, from, to, max_frames);
}

std::vector<std::optional<quorvex_data_lib::PathCoord>>
Data::GetPathCoords(const std::vector<int32_t>& coords)
{
  std::map<int, std::optional<quorvex_data_lib::PathCoord>> answers;
  // The map takes each coordinate once: 500, 500, 900 asks for two, and in_order spreads the
  // answers over three entries again.
  for (int32_t coord : coords)
    answers.emplace(coord, std::nullopt);
  if (m_client)
    m_client->get_path_coords(answers);
  return in_order(answers, coords);
}

std::unique_ptr<Data::PendingPathCoords> Data::StartPathCoords(const std::vector<int32_t>& coords,
                                                               std::function<void()> on_done)
{
  if (!m_client)
    return nullptr;
  return m_client->start_path_coords(coords, std::move(on_done));
}

std::vector<std::optional<quorvex_data_lib::PathCoord>>
Data::FinishPathCoords(PendingPathCoords& pending, const std::vector<int32_t>& coords)
{
  if (!m_client)
    return std::vector<std::optional<quorvex_data_lib::PathCoord>>(coords.size());
  return in_order(m_client->finish_path_coords(pending), coords);
}

void Data::set_retry_policy(const quorvex_data_lib::RetryPolicy& policy)
{
  m_cache.set_retry_policy(policy);
  if (m_client)
    m_client->set_retry_policy(policy);
}

void Data::set_clock(const data::BlockCache::Clock& clock)
{
  m_cache.set_clock(clock);
  if (m_client)
    m_client->set_clock(clock);
}

void Data::set_deadlines(const quorvex_data_lib::Deadlines& deadlines)
{
  if (m_client)
    m_client->set_deadlines(deadlines);
}

bool Data::server_answering() const
{
  return !m_client || m_client->answering();
}

bool Data::PollServer()
{
  return !m_client || m_client->poll_server();
}

// One listener per owner: setting again replaces it, null removes it. The client is hooked up
// once, at the first call, and stays so after the last listener has gone. That call also fixes the
// thread the listeners run on, since BlockNews posts to the thread that made it.
void Data::SetBlockListener(const void* owner, std::function<void()> listener)
{
  if (listener)
    m_block_listeners[owner] = std::move(listener);
  else
    m_block_listeners.erase(owner);
  if (!m_client || m_block_news)
    return;
  m_block_news = std::make_unique<data::BlockNews>([this] {
    // A copy: a listener may remove itself or another.
    const auto listeners = m_block_listeners;
    for (const auto& [owner, listener] : listeners)
      listener();
  });
  // Captures a raw pointer to m_block_news and is called from the client's threads, which is why
  // ~Data takes it away before the members go.
  m_client->set_block_listener([news = m_block_news.get()] { news->post(); });
}

void Data::SetAnswerListener(std::function<void(bool answering)> listener)
{
  if (!m_client)
    return;
  const bool listening = static_cast<bool>(listener);
  m_client->set_answer_listener(std::move(listener));
  // With no listener the watch's news is unhooked, but m_server_news stays: a later listener uses
  // it again.
  if (!listening) {
    m_client->set_server_news(nullptr);
    return;
  }
  // The server watch's news, from its thread, is taken in on this one: no timer polls.
  if (!m_server_news)
    m_server_news = std::make_unique<data::PostedCalls>();
  m_client->set_server_news(
      [news = m_server_news.get(), this] { news->post([this] { m_client->poll_server(); }); });
  // What the watch saw before.
  m_client->poll_server();
}

size_t Data::unreadable_blocks() const
{
  return m_client ? m_client->unreadable_blocks() + m_refused_blocks : 0;
}

void Data::SetUnreadableListener(std::function<void(size_t count)> listener)
{
  if (!m_client)
    return;
  m_unreadable_listener = std::move(listener);
  if (!m_unreadable_listener) {
    m_client->set_unreadable_listener(nullptr);
    return;
  }
  // The count passed in leaves out the blocks refused to the cache, so it is ignored and the sum
  // is reported.
  m_client->set_unreadable_listener([this](size_t) {
    if (m_unreadable_listener)
      m_unreadable_listener(unreadable_blocks());
  });
}

// Rounds down below zero too, where C++ division rounds toward zero: at length 4096, -1 gives
// quotient 0 and remainder -1, so q becomes -1 and the start -4096. An exact -4096 has no
// remainder and stays. Without the step, -4095 to 4095 would all fall into the block at 0.
int64_t Data::BlockStart(int64_t coord, int32_t len)
{
  int64_t q = coord / len;
  if (coord % len != 0 && coord < 0)
    --q;
  return q * len;
}

std::optional<std::pair<int32_t, int32_t>> Data::ClampToRecording(int64_t from, int64_t to) const
{
  // An opening range of 0 to 10000 cuts -500 to 20000 down to 0 to 10000; for 12000 to 13000,
  // first is 12000 and last 10000, so nothing overlaps.
  const int64_t first = std::max<int64_t>(from, m_opening_range.first);
  const int64_t last = std::min<int64_t>(to, m_opening_range.second);
  if (first > last)
    return std::nullopt;
  return std::pair<int32_t, int32_t>{static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

Data::BlockPtr Data::get_block(int32_t start, int32_t end, const data::BlockHold* held)
{
  if (held && held->covers(start))
    return held->find(start);
  TimeLogger<Data, __LINE__> timer(kTimingSites, "Data::get_block", 5000);
  return m_cache.get(start, end, false);
}

// At length 4096, 5000 to 9000 gives (4096, 8192) and (8192, 12288): whole blocks, each end being
// the next start. A block whose end would pass INT_MAX ends there instead.
std::vector<std::pair<int32_t, int32_t>> Data::block_ranges(int64_t from, int64_t to) const
{
  std::vector<std::pair<int32_t, int32_t>> ranges;
  const int64_t len = m_block_len;
  for (int64_t start = BlockStart(from, m_block_len); start <= to && start <= kMaxInt;
       start += len) {
    if (start < kMinInt)
      continue;  // a block start below the int32 range cannot be requested
    ranges.emplace_back(static_cast<int32_t>(start),
                        static_cast<int32_t>(std::min(start + len, kMaxInt)));
  }
  return ranges;
}

std::vector<Data::BlockSlot> Data::get_blocks(int64_t from, int64_t to)
{
  const auto ranges = block_ranges(from, to);
  TimeLogger<Data, __LINE__> timer(kTimingSites, "Data::get_blocks", 5000);
  // One entry comes back per range, in the same order, so index i joins the two. The slots thus
  // ascend by start, as BlockHold::find needs.
  auto blocks = m_cache.get_many(ranges);
  std::vector<BlockSlot> slots;
  slots.reserve(ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i)
    slots.push_back({ranges[i].first, ranges[i].second, std::move(blocks[i])});
  return slots;
}

void Data::prefetch_blocks(int64_t from, int64_t to)
{
  m_cache.prefetch(block_ranges(from, to));
}

void Data::reserve_blocks(int64_t from, int64_t to)
{
  // A reversed span could make the count below negative, and the cast to size_t would turn it into
  // a huge one.
  if (from > to)
    return;
  const int64_t first = BlockStart(from, m_block_len);
  const int64_t last = BlockStart(to, m_block_len);
  // Counts both end blocks: 5000 to 9000 at length 4096 gives starts 4096 and 8192, so 1 + 1 = 2.
  m_cache.reserve(static_cast<size_t>((last - first) / m_block_len + 1));
}

// Asks for each block only when the walk reaches it, so a callback returning false also spares the
// loads after it. A block that could not be had is skipped, and the callback hears nothing of the
// gap.
void Data::EnumBlocks(int32_t from, int32_t to, const BlockCallback& callback,
                      const data::BlockHold* held)
{
  const int64_t len = m_block_len;
  // 64-bit stepping: near INT_MAX the next start would wrap around and never pass `to`.
  for (int64_t start = BlockStart(from, m_block_len); start <= to; start += len) {
    if (start < kMinInt)
      continue;  // a block start below the int32 range cannot be requested
    const auto block = get_block(static_cast<int32_t>(start),
                                 static_cast<int32_t>(std::min(start + len, kMaxInt)), held);
    if (block && callback && !callback(*block))
      return;
  }
}

// A miss or a failed load gives empty values. With `cache_only` nothing is loaded, so empty may
// just mean that the block has not come yet.
quorvex_data_lib::BlockHWS Data::GetHws(int32_t coord, bool cache_only)
{
  const int64_t start = BlockStart(coord, m_block_len);
  if (start < kMinInt)
    return {};
  const auto block =
      m_cache.get(static_cast<int32_t>(start),
                  static_cast<int32_t>(std::min(start + m_block_len, kMaxInt)), cache_only);
  return block ? block->hws : quorvex_data_lib::BlockHWS{};
}

std::map<std::string, int32_t> Data::GetChannelHWS(int32_t coord, const data::ChannelKey& key)
{
  std::map<std::string, int32_t> result;
  // Looks in the cache only, so the answer stays empty until another lookup has brought the block
  // in. If a name occurs twice for the channel, the later value wins.
  for (const auto& item : GetHws(coord, true).items)
    if (item.rail == key.rail && item.num == key.num)
      result[item.name] = item.value;
  return result;
}
