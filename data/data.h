#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/block_cache.h"
#include "data/block_news.h"
#include "channels/channel.h"
#include "channels/channel_key.h"
#include "channels/channels.h"
#include "data/notebook.h"
#include "channels/orientation.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "quorvex_data_lib/records.h"
#include "quorvex_data_lib/retry_policy.h"

namespace data {
class BlockHold;
class ClosingCalls;
class PostedCalls;
}  // namespace data

// One recording opened on the data server, as the rest of the program sees it. Owns the client,
// the block cache, the description, the channel list and the notebook store. Every reader of
// recording data goes through it.
//
// Blocks: the block that holds coordinate c starts at floor(c / L) * L (negative coordinates
// included: -1500 lies in the block starting at -2000 for L = 1000) and ends at start + L. Block
// arithmetic is done in 64 bits; blocks whose start does not fit in int32 are never requested.
//
// Thread: constructed on an opening's worker thread (the constructor's calls wait there), then
// used on the GUI thread only, where coords() asks without waiting; the other server requests
// block the caller up to the client's deadline (quorvex_data_lib::Deadlines; closing waits only
// the short close deadline). Not copied or moved. Views hold plain non-owning pointers and are
// handed null before it is destroyed.
class Data
{
public:
  // The data server's port when the settings give a negative one.
  static constexpr int kDefaultPort = 50060;
  // The most blocks a view may span across the width of the screen: a view of a recording is
  // never made wider than this many of its blocks (widest_view_mm), so that no frame asks for
  // more of them, however short the server says they are. A recording of metre blocks reaches the
  // program's widest scale, a kilometre, with them.
  static constexpr int kMaxBlocksAcross = 1000;
  // The widest view a recording must allow to be drawn at all, in mm: its block length must be
  // at least kMinWidestView / kMaxBlocksAcross.
  static constexpr int kMinWidestView = 10000;
  static constexpr int kMinBlockLength = kMinWidestView / kMaxBlocksAcross;

  using BlockPtr = std::shared_ptr<const quorvex_data_lib::DataBlock>;
  using BlockCallback = std::function<bool(const quorvex_data_lib::DataBlock&)>;
  using FrameCallback = std::function<bool(int mm, int next_mm, const void* data, size_t size)>;

  // Opens the passport on the server: creates the client (OpenData), loads the whole notebook,
  // reads the data range (its block length is kept) and the description, builds the channel list
  // and takes the orientation (1 when the description's is not 0). Blocks that find no server are
  // not asked for again for the program's server pause (quorvex_data_lib::RetryPolicy, the block
  // cache's retry pause), and after a call that ran out its deadline the client holds every call
  // back as long (set_retry_policy). A negative port
  // becomes kDefaultPort, one of 0 or past 65535 is refused (std::invalid_argument naming it); an
  // empty host lets the client take it from a network passport path. Any failure leaves the
  // constructor as an exception and closes whatever was opened; a block length of 0 or less throws
  // std::runtime_error "Data: invalid block length N", one below kMinBlockLength "Data: block
  // length N mm is too short to draw (at least kMinBlockLength mm)".
  //
  // The constructor waits for every one of these calls; an opening runs it on a thread of its
  // own. `cancel`, when given, gives the opening up from another thread: the call in flight ends
  // at once and the constructor throws quorvex_data_lib::TransportError (code 1), closing on the
  // server what it had opened (quorvex_data_lib::CallCancel). `deadlines` are the client's from
  // its first call on (set_deadlines changes them later).
  Data(const std::filesystem::path& psp_path, int port, std::string host,
       std::shared_ptr<quorvex_data_lib::CallCancel> cancel = nullptr,
       const quorvex_data_lib::Deadlines& deadlines = {});

  // Test seam: a recording without a server. Blocks come from `loader` through the same block
  // cache (data::BlockCache::kCapacity blocks, LRU, cache-only flag, failed-load rule, no retry
  // pause) the server form uses; the notebook holds `notebook`; coords() returns the range's start
  // and end. OpenVideo gives no channel, GetFrames delivers nothing and GetPathCoords answers
  // nothing. The block length is checked as the server form checks it.
  struct Offline
  {
    quorvex_data_lib::DataInfo info;
    quorvex_data_lib::DataRange range;  // block_length is the recording's block length
    data::BlockCache::Loader loader;    // may be empty: every load then fails
    std::vector<quorvex_data_lib::NotebookRecord> notebook;
  };
  explicit Data(Offline offline);

  ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // The data range (start, end) in mm: the last answer of the server, the opening's until another
  // came. Every call asks the server again, without waiting, unless an answer is on its way
  // already; the answer is taken in on this thread (a queued call), so that a later call returns
  // it. A failed request is written on stderr and leaves the last answer standing. Call it on the
  // thread the recording is used on, which runs a Qt event loop; the server-less form answers its
  // range.
  std::pair<int32_t, int32_t> coords();
  // Whether a range request of coords() is on its way.
  bool range_asked() const { return m_range_call != nullptr; }
  // The data range (start, end) in mm as read at opening; never asks the server.
  std::pair<int32_t, int32_t> opening_range() const { return m_opening_range; }
  int32_t get_block_len() const { return m_block_len; }
  // The widest stretch, in mm, that a view of this recording may show across the screen: its
  // block length times kMaxBlocksAcross.
  int64_t widest_view_mm() const { return int64_t{m_block_len} * kMaxBlocksAcross; }

  const data::Channels* channels() const { return m_channels.get(); }
  // The channels whose key is in the set, in key order; valid while the Data lives.
  std::vector<const data::Channel*> channels(const data::ChannelKeys& keys) const;
  // The oriented trend of a channel under the current orientation; 0 for an unknown key.
  int get_trend(const data::ChannelKey& key) const;

  const quorvex_data_lib::DataInfo& dataInfo() const { return m_info; }
  // The texts of the description that were not valid UTF-8 and are held with U+FFFD in place of
  // their bad bytes, one line each ("channels[3].name is not valid UTF-8"); empty when none.
  const std::vector<std::string>& description_replaced() const { return m_info_replaced; }
  // The texts of the description that were cut to the length a window shows or hold NULs shown
  // as U+2400, one line each (QuorvexData::fetch_info); empty when none.
  const std::vector<std::string>& description_shortened() const { return m_info_shortened; }
  const std::string& dataName() const { return m_info.name; }
  // Names the shift table of the recording.
  const std::string& scheme() const { return m_info.scheme_name; }
  data::EOrientation orientation() const { return m_orientation; }
  // Replaces the current orientation; the description keeps the value read at opening.
  void set_orientation(data::EOrientation orientation) { m_orientation = orientation; }
  int32_t left_rail_num() const { return m_info.left_rail_num; }

  // The notebook store; Data keeps ownership.
  data::Notebook* GetNotebook() { return m_notebook.get(); }
  const data::Notebook* GetNotebook() const { return m_notebook.get(); }

  // The recording is closed on the server through `closings` when this goes, without waiting
  // for the answer there (it must outlive this), and the cached blocks are freed on its thread
  // (ClosingCalls::Free); without it, the destructor waits for the closing, at most its deadline,
  // and frees the blocks itself.
  void CloseThrough(data::ClosingCalls* closings) { m_closings = closings; }

  // The recording's video channels (GetVideoChannelsDesc).
  // The video channels asked without waiting (quorvex_data_lib::QuorvexData::
  // start_video_channels): `on_done` is called once, on a thread of gRPC's, when the answer is
  // in; FinishVideoChannels takes it then, on this thread, and throws as OpenVideo does. Null in
  // the server-less form, which has no video.
  std::unique_ptr<quorvex_data_lib::PendingCall> StartVideoChannels(std::function<void()> on_done);
  std::vector<quorvex_data_lib::VideoChannelDescription>
  FinishVideoChannels(quorvex_data_lib::PendingCall& pending);
  std::vector<quorvex_data_lib::VideoChannelDescription> OpenVideo();
  // Streams the frames of video channel `num` from `from` (to `to` when given), at most
  // `max_frames`; the callback is called per non-empty frame and stops the stream with false.
  void GetFrames(uint64_t num, int32_t from, std::optional<int32_t> to, int32_t max_frames,
                 const FrameCallback& callback);
  // The same frames as a call that another thread may read, and that may outlive this recording
  // (QuorvexData::VideoCall); null without a server.
  std::unique_ptr<quorvex_data_lib::QuorvexData::VideoCall>
  VideoCall(uint64_t num, int32_t from, std::optional<int32_t> to, int32_t max_frames);
  // One path coordinate per input element, in input order, empty where the server gave none.
  // All distinct coordinates go in one request (also for an empty list).
  std::vector<std::optional<quorvex_data_lib::PathCoord>>
  GetPathCoords(const std::vector<int32_t>& coords);
  // The same request without waiting for its answer (quorvex_data_lib::QuorvexData::
  // start_path_coords): `on_done` is called once, on a thread of gRPC's, when the answer is in;
  // FinishPathCoords takes it then, on this thread. Null in the server-less form, which answers
  // nothing. Bounded by the block deadline; its outcome counts in server_answering() when it is
  // taken. Throws, sending nothing, while the client holds calls back.
  using PendingPathCoords = quorvex_data_lib::PendingCall;
  std::unique_ptr<PendingPathCoords> StartPathCoords(const std::vector<int32_t>& coords,
                                                     std::function<void()> on_done);
  // One path coordinate per element of `coords` (as started), in order, as GetPathCoords gives
  // them. Throws for a failed request as GetPathCoords does.
  std::vector<std::optional<quorvex_data_lib::PathCoord>>
  FinishPathCoords(PendingPathCoords& pending, const std::vector<int32_t>& coords);

  // The pauses from now on (quorvex_data_lib::RetryPolicy): how long blocks are not asked for
  // after a load found no server and each block's own pause (data::BlockCache::set_retry_policy),
  // and how long the client holds every call back after one ran out its deadline
  // (quorvex_data_lib::QuorvexData::set_retry_policy). RetryPolicy{} from the constructor (the
  // server-less form: RetryPolicy::alone()). The frame's wait is set apart (set_block_wait).
  void set_retry_policy(const quorvex_data_lib::RetryPolicy& policy);
  // The clock that pause, the block cache's pauses after unreadable and refused blocks and the
  // client's hold-back are measured on from now on (data::BlockCache::set_clock,
  // quorvex_data_lib::QuorvexData::set_clock); null, the default, is steady_clock::now. Tests hold
  // it still, so that what a pause lets through does not depend on how fast frames are drawn.
  void set_clock(const data::BlockCache::Clock& clock);
  // The client's deadlines from now on (quorvex_data_lib::QuorvexData::set_deadlines); the
  // opening ran under the defaults. No effect in the server-less form.
  void set_deadlines(const quorvex_data_lib::Deadlines& deadlines);

  // Whether the server answers (see quorvex_data_lib::QuorvexData::answering); always true in the
  // server-less form.
  bool server_answering() const;
  // Never blocks: takes in what the client's server watch saw, sending a probe when one is due
  // (quorvex_data_lib::QuorvexData::poll_server). Returns server_answering().
  bool PollServer();
  // Called on every change of server_answering(), on the thread that set it; null removes it.
  // While one is set, the server watch's news (a connection lost or made again, a probe's end)
  // comes to this thread as a queued call (data::PostedCalls) that polls the server: an outage
  // shows with nothing asked, and no timer polls.
  void SetAnswerListener(std::function<void(bool answering)> listener);
  // Blocks that cannot be read now: those whose last answer could not be read, in whole or in
  // part (see quorvex_data_lib::QuorvexData::unreadable_blocks), and those refused past the
  // highest good start and waiting for their pause (data::BlockCache::refused_blocks). A block
  // leaves the count when it loads whole. 0 in the server-less form.
  size_t unreadable_blocks() const;
  // Called with the new count each time it changes; null removes it. It is called while a block
  // is taken in, in the middle of a lookup of the block cache: it must not read blocks (a listener
  // that changes widgets queues the change).
  void SetUnreadableListener(std::function<void(size_t count)> listener);

  // How blocks asked for together are loaded (see data::BlockCache); batch by default.
  void set_load_mode(data::BlockCache::LoadMode mode,
                     int in_flight = data::BlockCache::kDefaultInFlight)
  {
    m_cache.set_load_mode(mode, in_flight);
  }

  // How long one action (a frame) waits for blocks, in all; what has not come by then is drawn
  // without and comes later (take_arrived_blocks). None, the default: until the blocks come.
  // See data::BlockCache::set_wait_budget.
  void set_block_wait(std::optional<std::chrono::milliseconds> budget)
  {
    m_cache.set_wait_budget(budget);
  }
  // While it lives, the lookups of blocks share one wait budget (data::BlockCache::begin_wait);
  // without `patient` they wait for no block on its way.
  class BlockWait
  {
  public:
    explicit BlockWait(Data& data, bool patient = true) : m_data(data)
    {
      m_data.m_cache.begin_wait(patient);
    }
    ~BlockWait() { m_data.m_cache.end_wait(); }
    BlockWait(const BlockWait&) = delete;
    BlockWait& operator=(const BlockWait&) = delete;

  private:
    Data& m_data;
  };
  // Takes in the blocks that have come since, never waiting; true when any did (a view then
  // draws again).
  bool take_arrived_blocks() { return m_cache.take_arrived(); }
  // Called on the thread that set it (the GUI thread) when blocks on their way may have come, or
  // one would run out: take_arrived_blocks takes them in then. The client's news, from a thread
  // of gRPC's, comes as one queued call (one at a time: news that comes before the last one was
  // handed on goes with it). Each reader of the recording (the data view, the lens's view) has a
  // listener of its own, kept under `owner`, and every one is told; null removes that owner's.
  // Nothing in the server-less form, which loads as it is asked.
  void SetBlockListener(const void* owner, std::function<void()> listener);
  // Whether blocks asked for are still on their way.
  bool blocks_on_the_way() const { return m_cache.loading(); }
  // Whether the block starting at `start` is cached (nothing is asked, nothing changes).
  bool block_cached(int32_t start) const { return m_cache.cached(start); }

  // The block starting at `start` (a multiple of the block length), loaded when not cached; null
  // when it cannot be had. A block of the span of `held` is handed out by the hold without asking
  // the cache: null when the hold could not have it.
  BlockPtr get_block(int32_t start, int32_t end, const data::BlockHold* held = nullptr);
  // Every block from the one holding `from` to the one holding `to`, ascending, with its start
  // and end (the starts EnumBlocks visits): those not cached are loaded together
  // (BlockCache::get_many); null where a block cannot be had.
  struct BlockSlot
  {
    int32_t start = 0;
    int32_t end = 0;
    BlockPtr block;
  };
  std::vector<BlockSlot> get_blocks(int64_t from, int64_t to);
  // Starts loading the blocks get_blocks(from, to) would load, without waiting for them
  // (BlockCache::prefetch); the next lookup that loads takes them in.
  void prefetch_blocks(int64_t from, int64_t to);
  // Makes room in the block cache for the blocks from the one holding `from` to the one holding
  // `to` (BlockCache::reserve: bounded, never lowered), so that a view over them fits.
  void reserve_blocks(int64_t from, int64_t to);
  // Calls `callback` for each available block from the one holding `from` to the one holding `to`,
  // ascending, each as get_block(start, end, held) gives it; stops at once when it returns false.
  // Missing blocks are skipped silently.
  void EnumBlocks(int32_t from, int32_t to, const BlockCallback& callback,
                  const data::BlockHold* held = nullptr);
  // A copy of the HWS values of the block holding `coord`; empty when there is no such block (with
  // `cache_only` a block that is not cached is not loaded).
  quorvex_data_lib::BlockHWS GetHws(int32_t coord, bool cache_only);
  // One channel's HWS values at `coord`, name to value (a later item replaces an earlier one), from
  // cached blocks only: never sends a request.
  std::map<std::string, int32_t> GetChannelHWS(int32_t coord, const data::ChannelKey& key);

  // The part of [from, to] that lies inside the recording's range (as read at opening); none when
  // they do not meet. Walks widened by shifts are cut to it: nothing lies outside the recording,
  // and a far-reaching shift must not turn into a walk over blocks it does not have.
  std::optional<std::pair<int32_t, int32_t>> ClampToRecording(int64_t from, int64_t to) const;

  // Start of the block that holds `coord` for block length `len` > 0, as a 64-bit number.
  static int64_t BlockStart(int64_t coord, int32_t len);

private:
  // The block ranges get_blocks(from, to) asks for.
  std::vector<std::pair<int32_t, int32_t>> block_ranges(int64_t from, int64_t to) const;

  // Member order is the construction order; destruction runs in reverse, the client last.
  std::unique_ptr<quorvex_data_lib::QuorvexData> m_client;  // null in the server-less form
  // Sends the client's closing through m_closings (CloseThrough) as the last thing before the
  // client goes, once everything else that used it has gone.
  struct Closer
  {
    Data& data;
    ~Closer();
  } m_closer{*this};
  data::BlockCache m_cache;
  quorvex_data_lib::DataInfo m_info;
  std::vector<std::string> m_info_replaced;
  std::vector<std::string> m_info_shortened;
  std::unique_ptr<data::Channels> m_channels;
  int32_t m_block_len = 0;
  data::EOrientation m_orientation = data::eGenerator;
  std::unique_ptr<data::Notebook> m_notebook;
  quorvex_data_lib::DataRange m_offline_range;  // server-less form only
  std::pair<int32_t, int32_t> m_opening_range{0, 0};
  // The last range the server gave (coords), its request on its way, and the object on the
  // using thread that takes its answer (made by the first coords(): the constructor runs on
  // another thread).
  std::pair<int32_t, int32_t> m_range{0, 0};
  std::unique_ptr<data::PostedCalls> m_range_receiver;
  std::unique_ptr<quorvex_data_lib::PendingCall> m_range_call;
  data::ClosingCalls* m_closings = nullptr;
  void take_range();
  // The block cache's refused_blocks, as it last told.
  size_t m_refused_blocks = 0;
  std::function<void(size_t count)> m_unreadable_listener;
  // Receives the client's block news on the GUI thread (SetBlockListener); the client stops
  // telling before it goes.
  std::unique_ptr<data::BlockNews> m_block_news;
  std::map<const void*, std::function<void()>> m_block_listeners;
  // Receives the server watch's news on the thread that set the answer listener; the client stops
  // telling before it goes.
  std::unique_ptr<data::PostedCalls> m_server_news;
};
