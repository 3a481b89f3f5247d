#pragma once

// The client of one recording opened on the data server.

#include "quorvex_data_lib/records.h"
#include "quorvex_data_lib/retry_policy.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grpc {
class ClientContext;
}

namespace quorvex_data_lib {

// How long a request may take before it ends with DEADLINE_EXCEEDED (status code 4), by what the
// request is for: no user action waits on a server that does not answer for longer than the
// deadlines of the calls it makes, and a server that ran out a deadline is not asked again for a
// while (QuorvexData::set_retry_policy).
struct Deadlines
{
  // Opening, the description and the range, the notebook's save and removal, the video channels
  // and the list of known recordings.
  std::chrono::milliseconds call{std::chrono::seconds(8)};
  // Reading the whole notebook, whose reply grows with its records: 100,000 records (a 10.7 MB
  // reply) took 2.5 to 3.5 s from the bundled server on its first read (the server reads its side
  // file) and 0.2 to 0.45 s after, on a loaded machine (bench quorvex_data_lib_notebook_bench).
  // A read that runs this out leaves the recording without its notebook but does not count the
  // server as silent.
  std::chrono::milliseconds notebook{std::chrono::seconds(30)};
  // CloseData, which runs while the program closes a recording or shuts down and must not hold it
  // up.
  std::chrono::milliseconds close{std::chrono::seconds(1)};
  // Read-outs that a caller waits for: path coordinates asked with get_path_coords and GPS
  // points. (A path coordinate asked without waiting, start_path_coords, has the block deadline.)
  std::chrono::milliseconds readout{std::chrono::milliseconds(1500)};
  // One block asked for alone, and one stream of video frames.
  std::chrono::milliseconds block{std::chrono::seconds(4)};
  // Blocks asked for together (get_blocks): a request ends unanswered when no GetData reply of the
  // client has come for this long since it was sent, so that replies that keep coming keep every
  // request going, however many blocks there are and however slow each is.
  std::chrono::milliseconds batch_idle{std::chrono::seconds(3)};
};

// A failure for want of an answer: the server could not be reached, the call was cancelled or its
// deadline passed (gRPC UNAVAILABLE, CANCELLED, DEADLINE_EXCEEDED). The same request may succeed
// later; it says nothing about the recording.
class TransportError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// A save the server answered without a record of a known id (none, several, or a negative id):
// it may have stored the record all the same.
class UnconfirmedSave : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// A request on its way that nothing waits for (QuorvexData's start_ calls). Dropping it cancels
// it and waits until its `on_done` has returned; it may outlive the client that started it.
class PendingCall
{
public:
  virtual ~PendingCall() = default;
  // Waits until the answer or the failure is in, without cancelling the request: at most its
  // deadline.
  virtual void wait() = 0;
};

// Cancels the calls of one client from another thread: the call in flight ends at once, and every
// call started after cancel() ends without being sent, a reopen between two attempts of one call
// included; each fails as a cancelled call (TransportError, code 1). Made before the client and
// handed to its constructor, so that the opening itself (OpenData) can be given up; the client
// and whoever may cancel it share it. CloseData is not cancelled: a recording opened before the
// cancel is still closed on the server, within the close deadline.
class CallCancel
{
public:
  CallCancel() = default;
  ~CallCancel() = default;
  CallCancel(const CallCancel&) = delete;
  CallCancel& operator=(const CallCancel&) = delete;

  // Any thread, any number of times.
  void cancel();
  bool cancelled() const;

  // The client's: while it lives, cancel() ends the call on `context` (at once, when it came
  // before). One at a time.
  class Scope
  {
  public:
    Scope(CallCancel& cancel, grpc::ClientContext& context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    CallCancel& m_cancel;
  };

private:
  mutable std::mutex m_mutex;
  grpc::ClientContext* m_context = nullptr;
  bool m_cancelled = false;
};

// QuorvexData opens a passport on the data server when constructed and closes it when destroyed.
// An operation either sends one request and waits for it on the calling thread (the opening's
// calls, which run on a worker thread, and the blocking forms the tools and tests use), or starts
// it and hands it back pending (the start_ calls and start_blocks), to be finished on the calling
// thread once its `on_done` or listener says it ended; either is bounded by the deadlines given at
// construction, and the reply is converted into the records of records.h. Failures are
// std::runtime_error whose text names the operation, then ": " (or a line end), then the gRPC
// status code, ": " and its message (TransportError for a failure of the transport); out-of-range
// values in a reply are std::out_of_range. When the server has dropped the recording (NOT_FOUND
// "No data with id ..."), an operation reopens the passport and repeats itself once; a pending
// request does so without waiting (AsyncRequest), and its finish takes the new handle.
//
// Thread: one thread at a time; concurrent calls on one client are not allowed (a reopen rewrites
// the handle), but for its CallCancel, which any thread may cancel. The client starts no thread;
// pending requests end on a thread of gRPC's, each under a lock of its own, and are finished on
// the client's thread. An opening constructs the client and makes its first calls on a worker
// thread of its owner's, cancelled through the CallCancel, and hands the client over to the GUI
// thread once (a queued call) when they are done; from then on the GUI thread is its one thread,
// and waits for none of its calls but those docs/architecture.md names ("Threads and late
// answers"). Every operation that waits for the server on the calling thread tells the test seam
// of blocking_calls.h first.
class QuorvexData
{
public:
  using NotebookCallback = std::function<bool(const NotebookRecord&)>;
  // Called once per non-empty frame: frame coordinate, next frame coordinate (mm), the frame bytes
  // (valid only during the call) and their count. Returning false ends the stream successfully.
  using FrameCallback =
      std::function<bool(int mm, int next_mm, const uint8_t* data, unsigned long long size)>;

  // Opens `psp_path` on the server at host:port. An empty host is taken from a network passport
  // path (\\server\share\...), else the IPv4 loopback address. A port outside 1..65535 is
  // std::invalid_argument, before anything is sent.
  // Throws std::runtime_error "Failed to open data (...) with error ..." when the server refuses,
  // and a conversion error when the path has no UTF-8 form (nothing is sent then).
  // `cancel`, when given, gives up the opening and every later call when cancelled (see
  // CallCancel); the opening then throws TransportError "Failed to open data (...) with error 1:
  // ...".
  QuorvexData(const std::filesystem::path& psp_path, const std::string& host, int port,
              const Deadlines& deadlines = {}, std::shared_ptr<CallCancel> cancel = nullptr);
  // Closes the recording on the server when one is open, waiting at most the close deadline (and
  // not at all while calls are held back, see set_retry_policy). Never throws.
  ~QuorvexData();
  // The same closing without waiting: sends CloseData within the close deadline and forgets the
  // handle, so that the destructor sends nothing; `on_done` as for start_range. Null when there is
  // nothing to close or calls are held back. Never throws.
  std::unique_ptr<PendingCall> start_close(std::function<void()> on_done);

  QuorvexData(const QuorvexData&) = delete;
  QuorvexData& operator=(const QuorvexData&) = delete;

  // The recording's description; `info` is expected fresh (channels are appended). A text that
  // is not valid UTF-8 (a channel's name, say) is read with its bad bytes replaced by U+FFFD;
  // `replaced`, when given, receives one line per such text: "channels[3].name is not valid
  // UTF-8" (channels counted from 1, in reply order). Every text is then bounded to what a
  // window can show (make_shown, shown_text.h: cut to kMaxShownText characters, NUL as U+2400);
  // `shortened`, when given, receives one line per change ("name is 1048576 characters long and
  // is cut to 256").
  void fetch_info(DataInfo& info, std::vector<std::string>* replaced = nullptr,
                  std::vector<std::string>* shortened = nullptr);
  // The coordinate range and the block length; a range past +-kMaxCoord (parse_data.h) or ending
  // before its start is std::out_of_range.
  void fetch_coords(DataRange& range);
  // The same request without waiting for its answer: start_range sends it and returns at once;
  // `on_done` is called once, on a thread of gRPC's, when the answer or the failure is in;
  // finish_range takes it then, on the client's thread, and throws as fetch_coords does for a
  // failed call. Bounded by the call deadline and counted in answering(); while calls are held
  // back (set_retry_policy) or cancelled it throws as such a call does, sending nothing. The other
  // start_ calls below work the same way.
  std::unique_ptr<PendingCall> start_range(std::function<void()> on_done);
  DataRange finish_range(PendingCall& pending);

  // Reads the data of [start, end] (end 0 means start + 4096). Each non-null pointer receives its
  // part; `block_start` receives the reply's block start. Throws on failure; a conversion error
  // leaves the parts converted so far in place.
  void get_block(int start, int end, Ultrasound* ultrasound, Multimagnetic* multimagnetic,
                 SecondMark* second_mark, int* block_start, BlockHWS* hws);
  // The same with all five parts into `block`. Never throws std::exception: on failure writes the
  // text into `error` (when given) and on stderr (a refusal once per block, until the block loads
  // or is answered otherwise), sets `*transport` (when given) to whether it was
  // a TransportError, `*unreadable` (when given) to whether the server answered with bytes that
  // are not a block, and returns false. A channel holding a value the conversion refuses is left
  // out and the rest of the block kept (BlockReply::convert_block): the block loads, and `error`
  // receives the channels left out ("; " between them; empty when none). An unreadable block, or
  // one with channels left out, is counted and written on stderr once (unreadable_blocks). When
  // "No data with id" still answers GetData on a handle just opened afresh for it, the server
  // refuses the block rather than having forgotten the recording: GetData on that handle is not
  // reopened for again (other calls still are), so that such blocks cost no opening each.
  bool get_block(int start, int end, DataBlock& block, std::string* error,
                 bool* transport = nullptr, bool* unreadable = nullptr);

  // How one block of get_blocks went: `skipped` when it was never sent (the batch stopped early),
  // `unreadable` when the server answered with bytes that are not a block, `unanswered` when the
  // server took the request and the client heard no GetData reply for the batch deadline (the
  // server may answer everything else meanwhile).
  enum class BlockOutcome
  {
    loaded,
    refused,
    unreachable,
    unreadable,
    skipped,
    unanswered,
  };
  // Reads the blocks [ranges[i].first, ranges[i].second] into blocks[i] (resized to the number of
  // ranges, each fresh), with at most `in_flight` GetData requests outstanding at a time, all
  // collected on the calling thread; no thread is started. Each block is sent, converted and
  // reported exactly as the block form of get_block does (failure text on stderr, a stale handle
  // reopens the passport once and the request is repeated once; channels left out and unreadable
  // replies as there). With `stop_after_transport`
  // nothing more is sent after the first failure of the transport; the blocks never sent are
  // `skipped`. Never throws std::exception for a failure of one block.
  std::vector<BlockOutcome> get_blocks(const std::vector<std::pair<int, int>>& ranges,
                                       std::vector<DataBlock>& blocks, int in_flight,
                                       bool stop_after_transport);

  // The same batch in two steps, so that the server works on it while the caller does something
  // else: start_blocks sends the first `in_flight` requests at once and returns; finish_blocks
  // takes the replies, sends the rest and returns what get_blocks would. The replies are read
  // and converted on the thread that finishes (or advances, advance_blocks). Each request that
  // ends, and each time a request of a pending batch would run out its deadline, calls the block
  // listener (set_block_listener) on a thread of gRPC's: the owner then advances the batch. A
  // pending batch must be finished or dropped (which cancels what is still in flight) before the
  // client goes; other calls of the client may run meanwhile.
  class PendingBlocks
  {
  public:
    virtual ~PendingBlocks() = default;
  };
  std::unique_ptr<PendingBlocks> start_blocks(const std::vector<std::pair<int, int>>& ranges,
                                              int in_flight, bool stop_after_transport);
  std::vector<BlockOutcome> finish_blocks(std::unique_ptr<PendingBlocks> pending,
                                          std::vector<DataBlock>& blocks);
  // One block of a pending batch that is done, with how it went (`skipped`: never sent).
  struct DoneBlock
  {
    size_t index = 0;  // into the batch's ranges
    BlockOutcome outcome = BlockOutcome::skipped;
    DataBlock block;
  };
  // Takes the replies of a pending batch that come within `most` (none: until the batch is done;
  // 0: only those already there, without waiting) and sends its next requests as earlier ones
  // end; what is still in flight then stays in flight, neither cancelled nor counted as a failure.
  // A request still ends when the client has heard no GetData reply for the batch deadline since
  // it was sent, as in finish_blocks, when a later call finds it so. Returns the blocks done since
  // the last call; once blocks_done, every block has been returned once.
  std::vector<DoneBlock> advance_blocks(PendingBlocks& pending,
                                        std::optional<std::chrono::milliseconds> most);
  // Whether every request of a pending batch has ended.
  static bool blocks_done(const PendingBlocks& pending);

  // Translates every key of `coords` (track mm) into a path coordinate; keys the server does not
  // answer keep their value. Bounded by the read-out deadline; a call that runs it out throws
  // TransportError but does not count the server as silent (the calls after it are sent).
  void get_path_coords(std::map<int, std::optional<PathCoord>>& coords);
  // The GPS points at `offset` (the offset is sent only when given); `points` is emptied first
  // and stays empty on failure. Bounded and counted as get_path_coords.
  void get_gps_coords(std::optional<int> offset, std::vector<GpsPoint>& points);

  // The request of get_path_coords sent without waiting for its answer, for a read-out that must
  // not hold up the caller's thread (see start_range). Bounded by the block deadline, since
  // nothing waits for it. finish_path_coords gives the answer as get_path_coords gives it, every
  // coordinate asked for a key, and throws as get_path_coords does for a failed call.
  std::unique_ptr<PendingCall> start_path_coords(const std::vector<int32_t>& coords,
                                                 std::function<void()> on_done);
  std::map<int, std::optional<PathCoord>> finish_path_coords(PendingCall& pending);
  // get_gps_coords without waiting (see start_range): bounded by the read-out deadline, and a call
  // that runs it out does not count the server as silent. Gives the points, or throws as
  // get_gps_coords does.
  std::unique_ptr<PendingCall> start_gps_coords(std::optional<int> offset,
                                                std::function<void()> on_done);
  std::vector<GpsPoint> finish_gps_coords(PendingCall& pending);

  // Hands every notebook record to `callback` in server order until it returns false. A record
  // that cannot be read (a text that is not valid UTF-8, which would fail the whole reply in the
  // generated parser) is left out; `skipped`, when given, receives one line per such record:
  // "record <id>: <field> is not valid UTF-8". Bounded by the notebook deadline; a read that runs
  // it out throws std::runtime_error, not TransportError, and does not count the server as
  // silent (the calls after it are sent).
  void get_notebook(const NotebookCallback& callback, std::vector<std::string>* skipped = nullptr);
  // Stores one record (id -1: a new one) and returns it as the server stored it. A reply that
  // gives the record a negative id is refused: "Failed to save Notebook\nUpdateNotebookRecords
  // answered the id <id>, which is no record's id" (UnconfirmedSave, as a reply of no record or
  // several).
  NotebookRecord save_note_record(const NotebookRecord& record);
  void remove_note_record(int id);
  // The notebook's read, save and removal without waiting (see start_range): each finish gives or
  // throws what its blocking form does.
  std::unique_ptr<PendingCall> start_notebook(std::function<void()> on_done);
  void finish_notebook(PendingCall& pending, const NotebookCallback& callback,
                       std::vector<std::string>* skipped = nullptr);
  std::unique_ptr<PendingCall> start_save_note_record(const NotebookRecord& record,
                                                      std::function<void()> on_done);
  NotebookRecord finish_save_note_record(PendingCall& pending);
  std::unique_ptr<PendingCall> start_remove_note_record(int id, std::function<void()> on_done);
  void finish_remove_note_record(PendingCall& pending);

  // The recording's video channels; their readable names bounded as the description's texts.
  std::vector<VideoChannelDescription> open_video();
  // The same without waiting (see start_range).
  std::unique_ptr<PendingCall> start_video_channels(std::function<void()> on_done);
  std::vector<VideoChannelDescription> finish_video_channels(PendingCall& pending);
  // Streams the frames of video channel `num` from `from_mm` (to `to_mm` when given), at most
  // `max_frames` of them. Frames handed to the callback before a failure stay handed.
  void get_frames(unsigned long long num, int from_mm, std::optional<int> to_mm, int max_frames,
                  const FrameCallback& callback);

  // One GetVideoFrames stream that may be read on another thread than the client's: it holds the
  // channel and the recording's handle as they were when it was made and touches nothing else
  // of the client (a stale handle is not reopened, the server watch does not hear of it), so it
  // may outlive the client. Made on the client's thread by video_call.
  class VideoCall
  {
  public:
    struct State;  // the request, its context and whether it ran; the client's own
    explicit VideoCall(std::unique_ptr<State> state);
    ~VideoCall();
    VideoCall(const VideoCall&) = delete;
    VideoCall& operator=(const VideoCall&) = delete;
    // Reads the frames as get_frames does, within the deadline the call was made with, and
    // throws its failures as get_frames does ("Failed to get video frames: <code>: <message>").
    // At most once; a cancelled call throws at once (CANCELLED).
    void run(const FrameCallback& callback);
    // Ends a run on any thread at any moment (before it started too): it throws CANCELLED.
    void cancel();

  private:
    std::unique_ptr<State> m_state;
  };
  // The frames as get_frames asks for them, as a call to run elsewhere; a server that the client
  // counts as not answering fails it at once ("Failed to get video frames: 14: ...").
  std::unique_ptr<VideoCall> video_call(unsigned long long num, int from_mm,
                                        std::optional<int> to_mm, int max_frames);

  // Appends the recordings known to the server at host:port (empty host: IPv4 loopback) to
  // `result`, asking within `deadline` (the call deadline). A failed call is written on stderr
  // (code ": " message) and returns normally; a port outside 1..65535 throws as the constructor
  // does. An entry that cannot be read or converted throws (std::runtime_error "recording <n>: ..."
  // or the conversion's error), the entries before it appended.
  static void get_known_data(const std::string& host, int port, std::vector<DataInfo>& result,
                             std::chrono::milliseconds deadline = Deadlines{}.call);

  // Whether the server answered the last call that reached a result (true at first): false after
  // a call that found it down, unreachable or silent until its deadline (UNAVAILABLE,
  // DEADLINE_EXCEEDED), true again from the next answer of any kind; false, too, from GetData
  // requests that ran out unanswered (BlockOutcome::unanswered) until a GetData is answered,
  // whatever the other calls do.
  bool answering() const;
  // Never blocks: takes in what the server watch's thread saw (the connection lost or made again,
  // the probe's end) and sends the probe when one is due (a GetDataRange within the call
  // deadline, while the server does not answer; see ServerWatch). Returns whether the server
  // answers its calls (answering(), but for GetData left unanswered, which no probe tells: such
  // blocks are asked for again after their own pauses). The client's owner calls it when told by
  // set_server_news, so that no timer polls.
  bool poll_server();
  // Called with the new value on every change of answering(), on the thread of the call (or of
  // poll_server).
  void set_answer_listener(std::function<void(bool answering)> listener);
  // Called on the server watch's thread when poll_server has something to take in (the
  // connection failed or is ready again, the probe ended); it must not call the client, only
  // hand the news to the client's thread, which then calls poll_server. Null removes it, waiting
  // for a call of it that is running.
  void set_server_news(std::function<void()> news);
  // The blocks (by start) whose last answer could not be read, whole (not a well-formed reply) or
  // in part (channels left out): a block leaves them when it loads whole or is refused. Each is
  // written on stderr once, however often it is asked for again, until it leaves them.
  size_t unreadable_blocks() const;
  // Called with the new count each time it changes, on the thread of the call.
  void set_unreadable_listener(std::function<void(size_t count)> listener);
  // After a call that ran out its deadline, further calls fail at once, without being sent, with
  // TransportError "<operation's text>14: the server does not answer" until the policy's
  // server_pause has passed and while a probe is waiting for its answer: a frozen server then
  // costs one deadline, not one per call. A pause of 0 (RetryPolicy::alone(), the default) sends
  // every call. CloseData, too, is not sent then. GetData left unanswered holds back GetData
  // alone, for that pause: the other calls go while the server answers them.
  void set_retry_policy(const RetryPolicy& policy);
  // Measures the retry pause on `clock` from now on (null, the default: steady_clock::now); a
  // test holds it still or moves it past the pause.
  void set_clock(std::function<std::chrono::steady_clock::time_point()> clock);
  // Measures the batches' idle deadline (Deadlines::batch_idle) on `clock` from now on (null, the
  // default: steady_clock::now); a batch looks at a clock handed in every 20 ms of its wait, so a
  // test moves it by hand and the deadline runs out when, and only when, the test says.
  void set_batch_clock(std::function<std::chrono::steady_clock::time_point()> clock);

  // The deadlines of the calls from now on.
  void set_deadlines(const Deadlines& deadlines);
  // Called on a thread of gRPC's whenever a pending batch has something to take (see
  // start_blocks); it must not call the client, only hand the news to the client's thread. Null
  // removes it, waiting for a call of it that is running.
  void set_block_listener(std::function<void()> listener);
  // GetData requests of pending batches that are sent and have neither ended nor run out.
  size_t blocks_in_flight() const;

  // Whether a status code is a failure of the transport rather than an answer of the server.
  static bool is_transport_failure(int grpc_status_code);
  // How a listing went: `error` is empty when the server answered ("Failed to create stub", or
  // "Failed to get known data: " code ": " message otherwise); `skipped` counts the entries that
  // could not be read or converted and were left out ("recording <n>: <field> is not valid UTF-8"
  // for a text the parser would refuse), `skip_error` holds the first one's text.
  struct KnownDataStatus
  {
    std::string error;
    int skipped = 0;
    std::string skip_error;
    bool ok() const { return error.empty(); }
  };
  // The same listing for callers that show the outcome: it never throws std::exception and never
  // writes on stderr, and an entry it cannot convert is skipped instead of ending the list.
  static KnownDataStatus get_known_data(const std::string& host, int port,
                                        std::vector<DataInfo>& result, std::nothrow_t,
                                        std::chrono::milliseconds deadline = Deadlines{}.call);
  // The same listing without waiting: start_known_data sends it and returns at once (throwing
  // std::runtime_error "Failed to create stub" when no channel can be made); `on_done` is called
  // once, on a thread of gRPC's, when the answer or the failure is in, and finish_known_data then
  // takes it on any thread, as the form above gives it. Dropping the call cancels it (see
  // PendingCall).
  static std::unique_ptr<PendingCall>
  start_known_data(const std::string& host, int port, std::function<void()> on_done,
                   std::chrono::milliseconds deadline = Deadlines{}.call);
  static KnownDataStatus finish_known_data(PendingCall& pending, std::vector<DataInfo>& result);

private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quorvex_data_lib
