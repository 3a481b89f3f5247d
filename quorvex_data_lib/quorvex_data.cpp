// QuorvexData's own members: the opening and the closing, and the members that hand each call to
// the client's Impl (client_impl.h, whose members live in client_<concern>.cpp), telling the test
// seam of blocking_calls.h first when the caller waits for the server.

#include "quorvex_data_lib/quorvex_data.h"

#include "quorvex_data_lib/blocking_calls.h"
#include "quorvex_data_lib/client_impl.h"
#include "quorvex_data_lib/process_remote_psp_path.h"

#include <string>
#include <utility>

namespace quorvex_data_lib {

// Returns only with the recording opened. If open() throws, the construction fails and m_impl is
// destroyed with it, so there is no client object without an opened recording.
QuorvexData::QuorvexData(const std::filesystem::path& psp_path, const std::string& host, int port,
                         const Deadlines& deadlines, std::shared_ptr<CallCancel> cancel)
{
  std::string address = host;
  // A given host wins, and the path is then not examined for a server name. Only an empty host
  // leads to the path's server, which may block while the name resolves; an empty result is passed
  // on as it is.
  if (address.empty())
    address = remote_path2address(psp_path);
  m_impl = std::make_unique<Impl>(address, port, psp_path, deadlines, std::move(cancel));
  m_impl->open();
}

// Defined here, where Impl is a complete type, because the unique_ptr has to be able to delete it.
QuorvexData::~QuorvexData() = default;

// A null result means that the closing could not be started, so callers must test the pointer
// before they use it. No exception leaves this member.
std::unique_ptr<PendingCall> QuorvexData::start_close(std::function<void()> on_done)
{
  try {
    return m_impl->start_close(std::move(on_done));
  } catch (...) {
    // As the destructor: a closing that cannot be sent is the server's to forget.
    return nullptr;
  }
}

void QuorvexData::fetch_info(DataInfo& info, std::vector<std::string>* replaced,
                             std::vector<std::string>* shortened)
{
  // Noted before the call is made, so the seam hears of it even when the call then throws. The
  // text is the server method's name, the same one that the Impl asks for.
  note_blocking_call("GetDataInfo");
  m_impl->fetch_info(info, replaced, shortened);
}

void QuorvexData::fetch_coords(DataRange& range)
{
  note_blocking_call("GetDataRange");
  m_impl->fetch_coords(range);
}

// Both get_block overloads, get_blocks and finish_blocks are noted under the one name GetData, so
// the seam cannot tell them apart by it.
void QuorvexData::get_block(int start, int end, Ultrasound* ultrasound,
                            Multimagnetic* multimagnetic, SecondMark* second_mark, int* block_start,
                            BlockHWS* hws)
{
  note_blocking_call("GetData");
  m_impl->get_block(start, end, ultrasound, multimagnetic, second_mark, block_start, hws);
}

// Unlike the overload above, this one has a result and out-parameters to describe a failed block,
// so callers must look at the returned bool before they use `block`.
bool QuorvexData::get_block(int start, int end, DataBlock& block, std::string* error,
                            bool* transport, bool* unreadable)
{
  note_blocking_call("GetData");
  return m_impl->get_block(start, end, block, error, transport, unreadable);
}

size_t QuorvexData::unreadable_blocks() const
{
  return m_impl->unreadable_blocks();
}

void QuorvexData::set_unreadable_listener(std::function<void(size_t count)> listener)
{
  m_impl->set_unreadable_listener(std::move(listener));
}

std::vector<QuorvexData::BlockOutcome>
QuorvexData::get_blocks(const std::vector<std::pair<int, int>>& ranges,
                        std::vector<DataBlock>& blocks, int in_flight, bool stop_after_transport)
{
  // One note for the whole batch, however many ranges it has.
  note_blocking_call("GetData");
  return m_impl->get_blocks(ranges, blocks, in_flight, stop_after_transport);
}

// Not noted as blocking, since the caller does not wait here; the note comes in finish_blocks,
// where the batch is collected.
std::unique_ptr<QuorvexData::PendingBlocks>
QuorvexData::start_blocks(const std::vector<std::pair<int, int>>& ranges, int in_flight,
                          bool stop_after_transport)
{
  return m_impl->start_blocks(ranges, in_flight, stop_after_transport);
}

// Takes the batch over, so the caller's pointer is null afterwards and the same batch cannot be
// finished twice. The other finish_ members take a reference and leave the PendingCall with the
// caller.
std::vector<QuorvexData::BlockOutcome>
QuorvexData::finish_blocks(std::unique_ptr<PendingBlocks> pending, std::vector<DataBlock>& blocks)
{
  note_blocking_call("GetData");
  return m_impl->finish_blocks(std::move(pending), blocks);
}

std::unique_ptr<PendingCall> QuorvexData::start_range(std::function<void()> on_done)
{
  return m_impl->start_range(std::move(on_done));
}

// Must get the PendingCall that start_range returned: the reply's bytes are parsed as a range,
// whatever call they came from. The same pairing holds for the other start_ and finish_ members.
DataRange QuorvexData::finish_range(PendingCall& pending)
{
  return m_impl->finish_range(pending);
}

// The caller puts the coordinates in as keys, and the answers are written into the values. A key
// the server does not answer stays with the value it had.
void QuorvexData::get_path_coords(std::map<int, std::optional<PathCoord>>& coords)
{
  note_blocking_call("GetPathCoord");
  m_impl->get_path_coords(coords);
}

// The coordinates are copied for the request, so the vector need not outlive this call.
std::unique_ptr<PendingCall> QuorvexData::start_path_coords(const std::vector<int32_t>& coords,
                                                            std::function<void()> on_done)
{
  return m_impl->start_path_coords(coords, std::move(on_done));
}

// Holds only the coordinates that the server answered, so look a coordinate up with find() and do
// not expect every one that was asked for.
std::map<int, std::optional<PathCoord>> QuorvexData::finish_path_coords(PendingCall& pending)
{
  return m_impl->finish_path_coords(pending);
}

// The offset is copied into the pending request; without one the request leaves the field unset.
std::unique_ptr<PendingCall> QuorvexData::start_gps_coords(std::optional<int> offset,
                                                           std::function<void()> on_done)
{
  return m_impl->start_gps_coords(offset, std::move(on_done));
}

std::vector<GpsPoint> QuorvexData::finish_gps_coords(PendingCall& pending)
{
  return m_impl->finish_gps_coords(pending);
}

std::unique_ptr<PendingCall> QuorvexData::start_notebook(std::function<void()> on_done)
{
  return m_impl->start_notebook(std::move(on_done));
}

void QuorvexData::finish_notebook(PendingCall& pending, const NotebookCallback& callback,
                                  std::vector<std::string>* skipped)
{
  m_impl->finish_notebook(pending, callback, skipped);
}

// The result of the saving is not known here: finish_save_note_record gives the record, or the
// failure, once the call is done.
std::unique_ptr<PendingCall> QuorvexData::start_save_note_record(const NotebookRecord& record,
                                                                 std::function<void()> on_done)
{
  return m_impl->start_save_note_record(record, std::move(on_done));
}

NotebookRecord QuorvexData::finish_save_note_record(PendingCall& pending)
{
  return m_impl->finish_save_note_record(pending);
}

std::unique_ptr<PendingCall> QuorvexData::start_remove_note_record(int id,
                                                                   std::function<void()> on_done)
{
  return m_impl->start_remove_note_record(id, std::move(on_done));
}

void QuorvexData::finish_remove_note_record(PendingCall& pending)
{
  m_impl->finish_remove_note_record(pending);
}

std::unique_ptr<PendingCall> QuorvexData::start_video_channels(std::function<void()> on_done)
{
  return m_impl->start_video_channels(std::move(on_done));
}

// Gives the same descriptions as open_video, through the same conversion: the readable name is
// prepared for display, while `name` stays as the server sent it.
std::vector<VideoChannelDescription> QuorvexData::finish_video_channels(PendingCall& pending)
{
  return m_impl->finish_video_channels(pending);
}

// `points` is emptied before the request is sent, so after a failure it is empty and does not hold
// the earlier points.
void QuorvexData::get_gps_coords(std::optional<int> offset, std::vector<GpsPoint>& points)
{
  note_blocking_call("GetGpsData");
  m_impl->get_gps_coords(offset, points);
}

void QuorvexData::get_notebook(const NotebookCallback& callback, std::vector<std::string>* skipped)
{
  note_blocking_call("GetNotebook");
  m_impl->get_notebook(callback, skipped);
}

bool QuorvexData::answering() const
{
  return m_impl->answering();
}

// Neither this member nor answering() is noted as a blocking call.
bool QuorvexData::poll_server()
{
  return m_impl->poll_server();
}

// The listener is moved into the client, so whatever it captures must stay valid for as long as
// the client may call it. The same holds for the other listeners and the clocks set below.
void QuorvexData::set_answer_listener(std::function<void(bool answering)> listener)
{
  m_impl->set_answer_listener(std::move(listener));
}

void QuorvexData::set_server_news(std::function<void()> news)
{
  m_impl->set_server_news(std::move(news));
}

void QuorvexData::set_retry_policy(const RetryPolicy& policy)
{
  m_impl->set_retry_policy(policy);
}

void QuorvexData::set_clock(std::function<std::chrono::steady_clock::time_point()> clock)
{
  m_impl->set_clock(std::move(clock));
}

void QuorvexData::set_batch_clock(std::function<std::chrono::steady_clock::time_point()> clock)
{
  m_impl->set_batch_clock(std::move(clock));
}

size_t QuorvexData::blocks_in_flight() const
{
  return m_impl->blocks_in_flight();
}

void QuorvexData::set_block_listener(std::function<void()> listener)
{
  m_impl->set_block_listener(std::move(listener));
}

// The read-outs and video calls take their deadline when they are started or created, so set the
// deadlines before the calls that are meant to have them.
void QuorvexData::set_deadlines(const Deadlines& deadlines)
{
  m_impl->set_deadlines(deadlines);
}

NotebookRecord QuorvexData::save_note_record(const NotebookRecord& record)
{
  note_blocking_call("UpdateNotebookRecords");
  return m_impl->save_note_record(record);
}

void QuorvexData::remove_note_record(int id)
{
  note_blocking_call("RemoveNotebookRecords");
  // The Impl removes a list of records, so the single id goes in as a list of one.
  m_impl->remove_note_records({id});
}

std::vector<VideoChannelDescription> QuorvexData::open_video()
{
  note_blocking_call("GetVideoChannelsDesc");
  return m_impl->open_video();
}

// Frames are handed to `callback` on the calling thread while the stream is read, and those
// without bytes are skipped. When the callback returns false, the stream is cancelled and this
// returns normally, so a stop by the caller is not reported as an error.
void QuorvexData::get_frames(unsigned long long num, int from_mm, std::optional<int> to_mm,
                             int max_frames, const FrameCallback& callback)
{
  note_blocking_call("GetVideoFrames");
  m_impl->get_frames(num, from_mm, to_mm, max_frames, callback);
}

// Only prepares the call, which is why it is not noted: the stream starts in VideoCall::run. The
// deadline is already set on the call here, so time spent before run() counts against it. When the
// client is holding calls back, the refusal is stored and thrown by run(), not here.
std::unique_ptr<QuorvexData::VideoCall> QuorvexData::video_call(unsigned long long num, int from_mm,
                                                                std::optional<int> to_mm,
                                                                int max_frames)
{
  return m_impl->video_call(num, from_mm, to_mm, max_frames);
}

}  // namespace quorvex_data_lib
