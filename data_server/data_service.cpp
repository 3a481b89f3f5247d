/*
 * Answers the protocol's calls by working on an open recording or its notebook. OpenData loads a
 * passport into a constant Recording, pairs it with the notebook kept for that passport's path and
 * files both in m_open under a random id, which later calls carry back. A handler copies the pair
 * out under m_mutex and works on the copy without that lock, so a CloseData or a dropped handle
 * table in the middle of a call leaves its objects alive. Passport and notebook errors arrive as
 * exceptions and leave as gRPC statuses.
 */
#include "data_server/data_service.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "data_server/block_generator.h"
#include "data_server/notebook_samples.h"
#include "data_server/notebook_store.h"
#include "data_server/passport.h"
#include "data_server/recording.h"
#include "data_server/test_control.h"
#include "data_server/video_frames.h"
#include "utils/utf8_path.h"

namespace data_server {
namespace {

namespace pb = quorvex_data_server;

// gRPC refuses to receive more than this by default; replies stay clearly below it.
constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024 - 64 * 1024;

// Shared by find() and CloseData, so an id that was closed, dropped or never given out gets the
// same answer.
grpc::Status NoData(uint32_t id)
{
  return {grpc::StatusCode::NOT_FOUND, fmt::format("No data with id {}", id)};
}

// Storage leaves the switch instead of returning, so it shares the final DATA_LOSS with any kind
// that has no case here.
grpc::Status FromNotebookError(const NotebookError& e)
{
  switch (e.kind()) {
  case NotebookError::Kind::ReadOnly:
    return {grpc::StatusCode::PERMISSION_DENIED, e.what()};
  case NotebookError::Kind::NotFound:
    return {grpc::StatusCode::NOT_FOUND, e.what()};
  case NotebookError::Kind::Invalid:
    return {grpc::StatusCode::INVALID_ARGUMENT, e.what()};
  case NotebookError::Kind::Storage:
    break;
  }
  return {grpc::StatusCode::DATA_LOSS, e.what()};
}

// Runs from the callback that notebook_for() hands to the store, not while the recording is being
// opened. Each sample becomes one record, in the order NotebookSamples gives them, with its place
// on the path and its GPS position worked out from the mark coordinate.
std::vector<NotebookStore::Record> DefaultNotebook(const Recording& rec)
{
  std::vector<NotebookStore::Record> out;
  int index = 0;
  for (const NotebookSample& s : NotebookSamples(rec.passport(), rec.channels())) {
    NotebookStore::Record r;
    r.set_id(-1);
    const int32_t coord = int32_t(s.mark_coord);
    // Every fourth record starts as not included: indexes 0, 1 and 2 give 1, index 3 gives 0, and
    // so does index 7.
    r.set_included(index % 4 == 3 ? 0 : 1);
    r.set_mark_coord(coord);
    // A coordinate may have no path position; km and mm then stay unset and the record is still
    // added.
    if (const auto pc = rec.PathCoord(coord)) {
      r.set_km(pc->km);
      r.set_mm(pc->mm);
    }
    r.set_defect_code(s.code);
    r.set_description(s.description);
    r.set_action(s.action);
    r.set_placement(s.placement);
    r.set_exam(s.exam);
    r.set_speed_limit(s.speed_limit);
    r.set_thread(s.thread);
    r.set_ntb_type(s.type);
    r.add_channel(s.channel);
    const GpsPosition gps = rec.Gps(coord);
    r.set_lat(gps.lat);
    r.set_lon(gps.lon);
    out.push_back(std::move(r));
    ++index;
  }
  return out;
}

}  // namespace

// The base class gets a bare pointer to the allocator, which stays owned by m_allocator. publish()
// comes last because whatever is set up before it is what begin() receives on gRPC's threads; a
// member changed after it would not be covered by the handover.
DataService::DataService(std::filesystem::path catalog_dir, TestControl& control,
                         std::filesystem::path notebooks_dir)
    : m_catalog_dir(std::move(catalog_dir)), m_notebooks_dir(std::move(notebooks_dir)),
      m_control(control), m_random(std::random_device{}())
{
  SetMessageAllocatorFor_GetData(m_allocator.get());
  m_handover.publish();
}

DataService::~DataService() = default;

// Returns a status when the call must fail at once, or nothing when the handler may go on.
// receive() has to come before any other member is used, since the service was built on another
// thread.
std::optional<grpc::Status> DataService::begin(const char* method)
{
  m_handover.receive();
  if (auto failure = m_control.OnCall(method))
    return grpc::Status(failure->code, failure->message);
  // An injected failure has already returned above, so it leaves a pending drop for a later call.
  // Only the handles go: m_notebooks keeps its stores, and reopening a passport finds the same
  // notebook.
  if (m_control.TakeDropRequest()) {
    std::lock_guard lock(m_mutex);
    m_open.clear();
  }
  return std::nullopt;
}

// The order matters: when begin() carries out a drop, the table is already empty for find(), so
// the very call that triggers the drop is answered with NOT_FOUND.
grpc::Status DataService::begin_open(const char* method, uint32_t id, Open& out)
{
  if (auto failed = begin(method))
    return *failed;
  return find(id, out);
}

// Copies two shared pointers while the lock is held, which keeps the recording and notebook alive
// for the caller after the handle is gone. On failure `out` is left as it was.
grpc::Status DataService::find(uint32_t id, Open& out)
{
  std::lock_guard lock(m_mutex);
  const auto it = m_open.find(id);
  if (it == m_open.end())
    return NoData(id);
  out = it->second;
  return grpc::Status::OK;
}

// Reduces different spellings of a path, such as "a/../x.xml" and "x.xml", to one.
// weakly_canonical accepts a path whose last parts don't exist, so a missing passport is left for
// LoadPassport to report; if the file system gives an error, the path is only tidied as text.
std::filesystem::path DataService::resolve(const std::string& path) const
{
  std::filesystem::path p = utils::path_from_utf8(path);
  if (p.is_relative())
    p = m_catalog_dir / p;
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : canonical;
}

// Takes m_mutex itself, so it must not be called with that lock held. The lock covers both the
// lookup and the creation, otherwise two opens of one passport at the same time could build two
// stores. Entries are never erased: a notebook outlives its last handle, and the read-only flag of
// the first open stays in force.
std::shared_ptr<NotebookStore>
DataService::notebook_for(const std::shared_ptr<const Recording>& recording)
{
  const Passport& p = recording->passport();
  std::lock_guard lock(m_mutex);
  auto& store = m_notebooks[p.path];
  if (!store) {
    // The defaults are built only when the notebook has no side file yet; they need the
    // recording, which the store keeps alive until then.
    store = std::make_shared<NotebookStore>(NotebookStore::SideFileFor(p.path, m_notebooks_dir),
                                            p.notebook_read_only,
                                            [recording] { return DefaultNotebook(*recording); });
  }
  return store;
}

// Every open loads the passport again and gets an id of its own, even for a passport that is
// already open; only the notebook is shared. Loading is done before the lock is taken, so a slow
// one doesn't hold up other calls.
grpc::Status DataService::OpenData(grpc::ServerContext*, const pb::DataPath* request,
                                   pb::DataHandle* reply)
{
  if (auto failed = begin("OpenData"))
    return *failed;
  // Without this check an empty path would resolve to the catalog folder itself.
  if (request->path_psp().empty())
    return {grpc::StatusCode::INVALID_ARGUMENT, "Open data: empty passport path"};
  std::shared_ptr<const Recording> recording;
  try {
    recording = std::make_shared<const Recording>(LoadPassport(resolve(request->path_psp())));
  } catch (const PassportError& e) {
    return {e.kind() == PassportError::Kind::NotFound ? grpc::StatusCode::NOT_FOUND
                                                      : grpc::StatusCode::INVALID_ARGUMENT,
            e.what()};
  }
  // Has to be done before the lock below, because notebook_for() locks the same mutex, which is
  // not recursive.
  Open open{recording, notebook_for(recording)};
  std::lock_guard lock(m_mutex);
  uint32_t id = 0;
  // Zero is skipped because an unset protobuf number reads as zero, so a request without a handle
  // can't hit an open recording. The lock also guards m_random, which is not made for use by
  // several threads at once.
  while (id == 0 || m_open.count(id))
    id = uint32_t(m_random());
  m_open.emplace(id, std::move(open));
  reply->set_id(id);
  return grpc::Status::OK;
}

// Removes only the table's references, so calls already running on the recording finish normally.
// Of two closes of one id at the same time, one succeeds and the other gets NOT_FOUND.
grpc::Status DataService::CloseData(grpc::ServerContext*, const pb::DataHandle* request, Empty*)
{
  if (auto failed = begin("CloseData"))
    return *failed;
  std::lock_guard lock(m_mutex);
  if (m_open.erase(request->id()) == 0)
    return NoData(request->id());
  return grpc::Status::OK;
}

grpc::Status DataService::GetDataInfo(grpc::ServerContext*, const pb::DataHandle* request,
                                      pb::DataInfo* reply)
{
  Open open;
  if (grpc::Status s = begin_open("GetDataInfo", request->id(), open); !s.ok())
    return s;
  open.recording->FillInfo(*reply);
  return grpc::Status::OK;
}

grpc::Status DataService::GetDataRange(grpc::ServerContext*, const pb::DataHandle* request,
                                       pb::DataRange* reply)
{
  Open open;
  if (grpc::Status s = begin_open("GetDataRange", request->id(), open); !s.ok())
    return s;
  open.recording->FillRange(*reply);
  return grpc::Status::OK;
}

grpc::ServerUnaryReactor* DataService::GetData(grpc::CallbackServerContext* context,
                                               const pb::DataRequest* request,
                                               pb::DataResponse* reply)
{
  // Answered at once on the calling thread, as a synchronous handler would.
  auto* reactor = context->DefaultReactor();
  // The reply is complete before Finish is called. After it gRPC may release the request and reply
  // for use by another call, so neither may be touched from here on.
  reactor->Finish(get_data(request, reply));
  return reactor;
}

grpc::Status DataService::get_data(const pb::DataRequest* request, pb::DataResponse* reply)
{
  if (auto failed = begin("GetData"))
    return *failed;
  // Recorded before the handle and the range are checked, so refused requests are seen by the test
  // controls too. This is why begin() and find() are called separately here and not through
  // begin_open().
  m_control.RecordDataRequest({request->handle().id(), request->start_mm(), request->end_mm(),
                               request->get_ultrasound(), request->get_multimagnetic(),
                               request->get_hws()});
  Open open;
  if (grpc::Status s = find(request->handle().id(), open); !s.ok())
    return s;
  if (request->start_mm() > request->end_mm())
    return {
        grpc::StatusCode::INVALID_ARGUMENT,
        fmt::format("Get data: start {} is after end {}", request->start_mm(), request->end_mm())};
  // Widened first, because the difference of two int32 values can overflow: from -2,000,000,000 to
  // 2,000,000,000 is 4,000,000,000. A range of exactly kMaxDataRange passes, and so does an empty
  // one with start equal to end.
  if (int64_t(request->end_mm()) - request->start_mm() > kMaxDataRange)
    return {grpc::StatusCode::INVALID_ARGUMENT,
            fmt::format("Get data: range [{}-{}] is longer than {} mm", request->start_mm(),
                        request->end_mm(), kMaxDataRange)};
  BlockRequest block{request->start_mm(), request->end_mm(), request->get_ultrasound(),
                     request->get_multimagnetic(), request->get_hws()};
  GenerateBlock(*open.recording, block, *reply);
  // The size is known only once the block is built. The limit is 4,194,304 - 65,536 = 4,128,768
  // bytes, and a reply of exactly that size still goes out.
  if (reply->ByteSizeLong() > kMaxReplyBytes) {
    reply->Clear();
    return {grpc::StatusCode::RESOURCE_EXHAUSTED,
            fmt::format("Get data: range [{}-{}] does not fit in one reply", request->start_mm(),
                        request->end_mm())};
  }
  return grpc::Status::OK;
}

grpc::Status DataService::GetPathCoord(grpc::ServerContext*, const pb::PathCoordRequest* request,
                                       pb::PathCoordResponse* reply)
{
  Open open;
  if (grpc::Status s = begin_open("GetPathCoord", request->handle().id(), open); !s.ok())
    return s;
  // Checked before Reserve, so a request can't make the reply set aside room for more than
  // kMaxPathCoords entries.
  if (request->system_coords_mm_size() > kMaxPathCoords)
    return {grpc::StatusCode::INVALID_ARGUMENT,
            fmt::format("Get path coords: more than {} coordinates", kMaxPathCoords)};
  reply->mutable_path_coords()->Reserve(request->system_coords_mm_size());
  for (const int32_t c : request->system_coords_mm()) {
    // Coordinates without a path position are left out, so the reply can be shorter than the
    // request. Entries must be matched by system_coord and not by their index.
    if (const auto pc = open.recording->PathCoord(c)) {
      auto* out = reply->add_path_coords();
      out->set_system_coord(c);
      out->set_km(pc->km);
      out->set_mm(pc->mm);
    }
  }
  return grpc::Status::OK;
}

grpc::Status DataService::GetKnownData(grpc::ServerContext*, const Empty*, pb::KnownDataList* reply)
{
  if (auto failed = begin("GetKnownData"))
    return *failed;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error_code overloads make an unreadable folder end the loop instead of throwing. The
  // extension is compared exactly, so "A.XML" is not listed.
  for (std::filesystem::directory_iterator it(m_catalog_dir, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".xml" && it->is_regular_file(ec))
      files.push_back(it->path());
  // A folder that can't be listed fails the whole call, even if some files were found before the
  // error.
  if (ec)
    return {grpc::StatusCode::UNAVAILABLE,
            fmt::format("Get known data: cannot list {}: {}", utils::to_utf8(m_catalog_dir),
                        ec.message())};
  // Directory order is unspecified; sorting makes the reply repeatable, and the entry index used
  // below depends on that.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    try {
      const Recording recording(LoadPassport(file));
      // The item is added only after the passport has loaded, so a broken one leaves no empty
      // entry behind.
      recording.FillInfo(*reply->add_items(), false);
    } catch (const PassportError&) {
      // A broken passport in the folder is simply not listed; the others still are.
    }
  }
  // The index counts listed entries, not files: with five files of which one is broken, index 4
  // changes nothing. A negative index leaves the list alone.
  if (const int bad = m_control.UnconvertibleKnownEntry(); bad >= 0 && bad < reply->items_size())
    reply->mutable_items(bad)->add_channels()->set_type(pb::ChannelType(99));
  return grpc::Status::OK;
}

grpc::Status DataService::GetNotebook(grpc::ServerContext*, const pb::NotebookRequest* request,
                                      pb::NotebookResponse* reply)
{
  Open open;
  if (grpc::Status s = begin_open("GetNotebook", request->handle().id(), open); !s.ok())
    return s;
  try {
    // Presence is tested rather than the value, so an id of 0 can still be asked for.
    const auto id = request->has_id() ? std::optional<uint32_t>(request->id()) : std::nullopt;
    for (auto& r : open.notebook->Get(id))
      *reply->add_records() = std::move(r);
  } catch (const NotebookError& e) {
    return FromNotebookError(e);
  }
  return grpc::Status::OK;
}

grpc::Status DataService::UpdateNotebookRecords(grpc::ServerContext*,
                                                const pb::UpdateNotebookRecordsRequest* request,
                                                pb::NotebookResponse* reply)
{
  Open open;
  if (grpc::Status s = begin_open("UpdateNotebookRecords", request->handle().id(), open); !s.ok())
    return s;
  try {
    const std::vector<NotebookStore::Record> records(request->records().begin(),
                                                     request->records().end());
    // The reply carries the records that Update returns, not the ones the client sent.
    for (auto& r : open.notebook->Update(records))
      *reply->add_records() = std::move(r);
  } catch (const NotebookError& e) {
    return FromNotebookError(e);
  }
  return grpc::Status::OK;
}

grpc::Status DataService::RemoveNotebookRecords(grpc::ServerContext*,
                                                const pb::RemoveNotebookRecordsRequest* request,
                                                Empty*)
{
  Open open;
  if (grpc::Status s = begin_open("RemoveNotebookRecords", request->handle().id(), open); !s.ok())
    return s;
  try {
    open.notebook->Remove(std::vector<int32_t>(request->ids().begin(), request->ids().end()));
  } catch (const NotebookError& e) {
    return FromNotebookError(e);
  }
  return grpc::Status::OK;
}

grpc::Status DataService::GetGpsData(grpc::ServerContext*, const pb::GpsDataRequest* request,
                                     pb::GpsDataResponse* reply)
{
  Open open;
  if (grpc::Status s = begin_open("GetGpsData", request->handle().id(), open); !s.ok())
    return s;
  const Recording& rec = *open.recording;
  const Passport& p = rec.passport();
  auto add = [&](int32_t offset) {
    const GpsPosition g = rec.Gps(offset);
    auto* point = reply->add_points();
    point->set_offset(offset);
    point->set_lat(g.lat);
    point->set_lon(g.lon);
  };
  if (request->has_offset()) {
    // An offset outside the recording, its end included, is answered with OK and no points.
    if (request->offset() >= p.start_mm && request->offset() < p.end_mm)
      add(request->offset());
    return grpc::Status::OK;
  }
  // The whole track, one point every 100 m.
  constexpr int64_t kStep = 100'000;
  // Counts in 64 bits because the last step may pass the int32 limit before the comparison stops
  // it. A recording from 0 to 250,000 gives points at 0, 100,000 and 200,000, and none at its end.
  for (int64_t c = p.start_mm; c < p.end_mm; c += kStep)
    add(int32_t(c));
  return grpc::Status::OK;
}

grpc::Status DataService::GetVideoChannelsDesc(grpc::ServerContext*, const pb::DataHandle* request,
                                               pb::VideoChannelsDesc* reply)
{
  Open open;
  if (grpc::Status s = begin_open("GetVideoChannelsDesc", request->id(), open); !s.ok())
    return s;
  // Keeps the passport's order, since GetVideoFrames checks its channel number against this same
  // list.
  for (const VideoChannel& v : open.recording->passport().video) {
    auto* ch = reply->add_channels();
    ch->set_name(v.name);
    ch->set_readable_name(v.readable_name);
  }
  return grpc::Status::OK;
}

// Frames are rendered and written one at a time, so a long range never sits in memory as a whole.
// The stream ends at the upper bound, at the frame limit or when NextFrame has nothing more,
// whichever comes first.
grpc::Status DataService::GetVideoFrames(grpc::ServerContext* context,
                                         const pb::VideoFrameRequest* request,
                                         grpc::ServerWriter<pb::VideoFrameResponse>* writer)
{
  Open open;
  if (grpc::Status s = begin_open("GetVideoFrames", request->handle().id(), open); !s.ok())
    return s;
  const Recording& rec = *open.recording;
  const Passport& p = rec.passport();
  if (request->num() >= p.video.size())
    return {grpc::StatusCode::NOT_FOUND,
            fmt::format("Get video frames: no video channel {}", request->num())};
  if (request->has_to_mm() && request->to_mm() < request->from_mm())
    return {grpc::StatusCode::INVALID_ARGUMENT,
            fmt::format("Get video frames: to {} is before from {}", request->to_mm(),
                        request->from_mm())};
  // A limit of 0 that was really sent gives no frames; only an absent one means no limit.
  const uint32_t max_frames = request->has_max_frames() ? request->max_frames() : UINT32_MAX;
  // Before the recording the first frame is the one that comes next.
  std::optional<FrameSpan> frame = rec.FrameAt(std::max(request->from_mm(), p.start_mm));
  uint32_t sent = 0;
  while (frame && sent < max_frames) {
    // The upper bound is inclusive and is compared with the frame's own coordinate: with `to` at
    // 500, a frame at 500 is sent and one at 501 ends the stream.
    if (request->has_to_mm() && frame->mm > request->to_mm())
      break;
    // Asked before rendering, so no frame is painted for a call that was already cancelled.
    if (context->IsCancelled())
      return {grpc::StatusCode::CANCELLED, "Get video frames: cancelled"};
    pb::VideoFrameResponse reply;
    reply.set_mm(frame->mm);
    reply.set_next_mm(frame->next_mm);
    reply.set_data(RenderFrame(rec, request->num(), *frame));
    if (!writer->Write(reply))
      break;  // the client went away
    ++sent;
    frame = rec.NextFrame(*frame);
  }
  return grpc::Status::OK;
}

}  // namespace data_server
