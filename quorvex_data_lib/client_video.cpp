// The recording's video: the description of its channels, and the frames of a channel, streamed
// on the client's thread (get_frames) or on another one (VideoCall).

#include "quorvex_data_lib/client_impl.h"

#include "quorvex_data_lib/async_request.h"
#include "quorvex_data_lib/shown_text.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/sync_stream.h>

#include <atomic>

namespace quorvex_data_lib {

namespace {

// Hands every frame of a video stream that has bytes to `callback` until the stream ends or the
// callback says stop; a stream stopped so is cancelled and counts as a success.
grpc::Status read_frames(grpc::ClientReader<qds::VideoFrameResponse>& reader,
                         grpc::ClientContext& context, const QuorvexData::FrameCallback& callback)
{
  qds::VideoFrameResponse frame;
  while (reader.Read(&frame)) {
    const std::string& bytes = frame.data();
    if (bytes.empty())
      continue;
    if (!callback(frame.mm(), frame.next_mm(), reinterpret_cast<const uint8_t*>(bytes.data()),
                  static_cast<unsigned long long>(bytes.size()))) {
      context.TryCancel();
      (void)reader.Finish();
      return grpc::Status::OK;
    }
  }
  return reader.Finish();
}

constexpr const char* kVideoChannelsFailure = "Failed to get video channels description";

}  // namespace

std::vector<VideoChannelDescription> QuorvexData::Impl::open_video()
{
  qds::VideoChannelsDesc reply;
  send(&Stub::GetVideoChannelsDesc, m_handle, reply, kVideoChannelsFailure, m_deadlines.call);
  return video_channels(reply);
}

std::unique_ptr<PendingCall> QuorvexData::Impl::start_video_channels(std::function<void()> on_done)
{
  return start("GetVideoChannelsDesc", bytes_of, m_deadlines.call, kVideoChannelsFailure,
               std::move(on_done));
}

std::vector<VideoChannelDescription> QuorvexData::Impl::finish_video_channels(PendingCall& pending)
{
  return video_channels(parsed<qds::VideoChannelsDesc>(finish(pending, kVideoChannelsFailure),
                                                       kVideoChannelsFailure));
}

std::vector<VideoChannelDescription>
QuorvexData::Impl::video_channels(const qds::VideoChannelsDesc& reply)
{
  std::vector<VideoChannelDescription> result;
  result.reserve(reply.channels_size());
  for (const auto& ch : reply.channels()) {
    result.push_back({ch.name(), ch.readable_name()});
    make_shown(result.back().readable_name);
  }
  return result;
}

void QuorvexData::Impl::get_frames(unsigned long long num, int from_mm, std::optional<int> to_mm,
                                   int max_frames, const FrameCallback& callback)
{
  qds::VideoFrameRequest request;
  request.set_num(static_cast<uint32_t>(num));
  request.set_from_mm(from_mm);
  if (to_mm)
    request.set_to_mm(*to_mm);
  request.set_max_frames(static_cast<uint32_t>(max_frames));
  const auto status = call(m_deadlines.block, [&](grpc::ClientContext& context) {
    *request.mutable_handle() = m_handle;
    auto reader = m_stub->GetVideoFrames(&context, request);
    return read_frames(*reader, context, callback);
  });
  if (!status.ok())
    throw_status("Failed to get video frames", status);
}

struct QuorvexData::VideoCall::State
{
  std::unique_ptr<qds::QuorvexDataServer::Stub> stub;
  qds::VideoFrameRequest request;
  std::optional<grpc::Status> refused;  // failed before anything was sent
  // Keeps a cancel that comes before the stream starts (ClientContext::TryCancel before the call
  // is made cancels it as it is made), and cancels one that started, on any thread.
  grpc::ClientContext context;
  std::atomic<bool> cancelled = false;
  std::atomic<bool> ran = false;
};

QuorvexData::VideoCall::VideoCall(std::unique_ptr<State> state) : m_state(std::move(state)) {}

QuorvexData::VideoCall::~VideoCall() = default;

void QuorvexData::VideoCall::cancel()
{
  // No lock: the stream's start waits while the channel connects, and a cancel must not wait
  // for it.
  m_state->cancelled = true;
  m_state->context.TryCancel();
}

void QuorvexData::VideoCall::run(const FrameCallback& callback)
{
  State& state = *m_state;
  const auto fail = [](const grpc::Status& status) {
    throw_status("Failed to get video frames", status);
  };
  if (state.refused)
    fail(*state.refused);
  if (state.ran.exchange(true) || state.cancelled)
    fail(grpc::Status(grpc::StatusCode::CANCELLED, "cancelled"));
  // A cancel from now on, before the stream is made as well, ends it (the context keeps it).
  const std::unique_ptr<grpc::ClientReader<qds::VideoFrameResponse>> reader =
      state.stub->GetVideoFrames(&state.context, state.request);
  const grpc::Status finished = read_frames(*reader, state.context, callback);
  if (!finished.ok())
    fail(finished);
}

std::unique_ptr<QuorvexData::VideoCall> QuorvexData::Impl::video_call(unsigned long long num,
                                                                      int from_mm,
                                                                      std::optional<int> to_mm,
                                                                      int max_frames)
{
  auto state = std::make_unique<VideoCall::State>();
  state->stub = m_factory.new_stub();
  qds::VideoFrameRequest& request = state->request;
  *request.mutable_handle() = m_handle;
  request.set_num(static_cast<uint32_t>(num));
  request.set_from_mm(from_mm);
  if (to_mm)
    request.set_to_mm(*to_mm);
  request.set_max_frames(static_cast<uint32_t>(max_frames));
  set_deadline(state->context, m_deadlines.block);
  if (m_watch.hold_back(m_pause))
    state->refused = not_answering();
  return std::make_unique<VideoCall>(std::move(state));
}

}  // namespace quorvex_data_lib
