// The recording's read-outs: its description, its coordinate range, the path coordinates of track
// positions and its GPS points, each asked for waiting or started without waiting.

#include "quorvex_data_lib/client_impl.h"

#include "quorvex_data_lib/async_request.h"
#include "quorvex_data_lib/parse_data.h"
#include "quorvex_data_lib/raw_reply.h"
#include "quorvex_data_lib/shown_text.h"

#include <google/protobuf/arena.h>
#include <grpcpp/client_context.h>

namespace quorvex_data_lib {

namespace {

// Shared by the waiting and the started form of each read-out, so that a failure reads the same
// whichever way the caller asked.
constexpr const char* kPathCoordFailure = "Failed to request Path Coord";
constexpr const char* kRangeFailure = "Failed to get fetch coords range";
constexpr const char* kGpsFailure = "Failed to request Gps Coord";

// Copies the points in the order the reply has them, offsets and positions unchanged; a reply
// without points gives an empty vector.
std::vector<GpsPoint> gps_points(const qds::GpsDataResponse& reply)
{
  std::vector<GpsPoint> points;
  points.reserve(reply.points_size());
  for (const auto& p : reply.points())
    points.push_back({p.offset(), p.lat(), p.lon()});
  return points;
}

// Enters the path coordinates a reply gives into `coords`, by system coordinate.
void take_path_coords(const qds::PathCoordResponse& reply,
                      std::map<int, std::optional<PathCoord>>& coords)
{
  // Assigning through operator[] overwrites an entry already there and adds one that is not. A
  // coordinate the reply leaves out keeps whatever `coords` held for it, and of two answers for
  // the same coordinate the later one stays.
  for (const auto& pc : reply.path_coords())
    coords[pc.system_coord()] = PathCoord{pc.km(), pc.mm()};
}

}  // namespace

// Fetches the reply as raw bytes, parses it, repairs its texts only if that parse fails, then
// converts it and prepares the texts for display. `info` should come in fresh, since
// fetch_data_info appends channels to those already there. `replaced` may be null.
void QuorvexData::Impl::fetch_info(DataInfo& info, std::vector<std::string>* replaced,
                                   std::vector<std::string>* shortened)
{
  std::string bytes;
  const std::string method = server_method("GetDataInfo");
  const grpc::Status status = call(m_deadlines.call, [&](grpc::ClientContext& context) {
    return raw_unary_call(m_factory.channel(), method, context, m_handle, bytes);
  });
  if (!status.ok())
    throw_status("Failed to get data info", status);
  // Taken as bytes: one text that is not valid UTF-8 (a channel's name) would make the whole
  // description unreadable to the generated parser, and the recording unopenable.
  qds::DataInfo reply;
  if (!reply.ParseFromString(bytes)) {
    // The repair is the second attempt, so a reply that parses at once is never rewritten. It
    // needs the descriptor because the raw bytes alone do not tell which fields are texts.
    std::vector<std::string> fields;
    const auto valid = with_valid_texts(bytes, *qds::DataInfo::descriptor(), fields);
    if (!valid || !reply.ParseFromString(*valid))
      throw std::runtime_error("Failed to get data info: the reply is not a well-formed message");
    // Reached only when the repaired bytes have parsed, so `replaced` gets no entries from a reply
    // that is refused as malformed.
    if (replaced)
      for (const std::string& field : fields)
        replaced->push_back(field + " is not valid UTF-8");
  }
  converted("Failed to get data info", [&] { fetch_data_info(reply, info); });
  // Comes after the conversion, so it works on the client's record and not on the message.
  make_shown(info, shortened);
}

// `range` is assigned only once fetch_data_range has returned, so a reply with an impossible range
// leaves the caller's old value in place.
void QuorvexData::Impl::fetch_coords(DataRange& range)
{
  qds::DataRange reply;
  send(&Stub::GetDataRange, m_handle, reply, kRangeFailure, m_deadlines.call);
  converted(kRangeFailure, [&] { range = fetch_data_range(reply); });
}

std::unique_ptr<PendingCall> QuorvexData::Impl::start_range(std::function<void()> on_done)
{
  // The request of this call is the data handle alone, so bytes_of serves as the request builder
  // without a lambda around it.
  return start("GetDataRange", bytes_of, m_deadlines.call, kRangeFailure, std::move(on_done));
}

DataRange QuorvexData::Impl::finish_range(PendingCall& pending)
{
  // Finishing yields the reply's bytes; they are parsed and then pass the same fetch_data_range
  // checks as in fetch_coords, so both forms refuse the same ranges.
  const auto reply = parsed<qds::DataRange>(finish(pending, kRangeFailure), kRangeFailure);
  DataRange range;
  converted(kRangeFailure, [&] { range = fetch_data_range(reply); });
  return range;
}

// The map is both question and answer: its keys are the system coordinates to ask for, and its
// values are filled from the reply. Keys without an answer stay in the map with their former
// value.
void QuorvexData::Impl::get_path_coords(std::map<int, std::optional<PathCoord>>& coords)
{
  // Request and reply live in the arena and are freed together when it goes out of scope, so
  // nothing may point into them after the return; take_path_coords copies plain numbers out.
  google::protobuf::Arena arena;
  auto* request = arena_message<qds::PathCoordRequest>(arena);
  auto* reply = arena_message<qds::PathCoordResponse>(arena);
  // One allocation for the whole list, instead of growth while the keys are added.
  request->mutable_system_coords_mm()->Reserve(static_cast<int>(coords.size()));
  for (const auto& entry : coords)
    request->add_system_coords_mm(entry.first);
  send(&Stub::GetPathCoord, *request, *reply, kPathCoordFailure, m_deadlines.readout,
       RanOut::slow_reply);
  take_path_coords(*reply, coords);
}

std::unique_ptr<PendingCall>
QuorvexData::Impl::start_path_coords(const std::vector<int32_t>& coords,
                                     std::function<void()> on_done)
{
  // Nothing waits for it: it has the time a block has.
  return start(
      "GetPathCoord",
      [coords](const qds::DataHandle& handle) {
        qds::PathCoordRequest request;
        *request.mutable_handle() = handle;
        for (const int32_t coord : coords)
          request.add_system_coords_mm(coord);
        return bytes_of(request);
      },
      m_deadlines.block, kPathCoordFailure, std::move(on_done));
}

std::map<int, std::optional<PathCoord>> QuorvexData::Impl::finish_path_coords(PendingCall& pending)
{
  // Counted as any call, so that the server's answer after an outage is heard (the listener),
  // and the read-out asked again then.
  const auto reply =
      parsed<qds::PathCoordResponse>(finish(pending, kPathCoordFailure), kPathCoordFailure);
  // Starts empty, so it holds only coordinates the server answered. Unlike after get_path_coords,
  // a coordinate without an answer is missing here, and the caller has to compare with what it
  // asked for.
  std::map<int, std::optional<PathCoord>> coords;
  take_path_coords(reply, coords);
  return coords;
}

std::unique_ptr<PendingCall> QuorvexData::Impl::start_gps_coords(std::optional<int> offset,
                                                                 std::function<void()> on_done)
{
  return start(
      "GetGpsData",
      [offset](const qds::DataHandle& handle) {
        qds::GpsDataRequest request;
        *request.mutable_handle() = handle;
        // Without an offset the field is left unset in the request, as in get_gps_coords.
        if (offset)
          request.set_offset(*offset);
        return bytes_of(request);
      },
      m_deadlines.readout, kGpsFailure, std::move(on_done));
}

std::vector<GpsPoint> QuorvexData::Impl::finish_gps_coords(PendingCall& pending)
{
  // Passes the same RanOut value as get_gps_coords gives to send, so that a read-out that runs out
  // of time is treated alike in both forms.
  const auto reply =
      parsed<qds::GpsDataResponse>(finish(pending, kGpsFailure, RanOut::slow_reply), kGpsFailure);
  return gps_points(reply);
}

void QuorvexData::Impl::get_gps_coords(std::optional<int> offset, std::vector<GpsPoint>& points)
{
  // Emptied before the call, so that a failure leaves no points of an earlier read-out that could
  // be taken for the new ones.
  points.clear();
  google::protobuf::Arena arena;
  auto* request = arena_message<qds::GpsDataRequest>(arena);
  auto* reply = arena_message<qds::GpsDataResponse>(arena);
  if (offset)
    request->set_offset(*offset);
  send(&Stub::GetGpsData, *request, *reply, kGpsFailure, m_deadlines.readout, RanOut::slow_reply);
  // The points are copied into plain records while the arena still holds the reply.
  points = gps_points(*reply);
}

}  // namespace quorvex_data_lib
