#pragma once

// A minimal in-process data server for the replies the bundled server never gives: a block length
// of 0 or less, a range or channel angle at the int32 limits, and several GPS points at one
// coordinate. It answers OpenData, CloseData, GetNotebook (empty), GetDataRange, GetDataInfo (no
// channels), GetGpsData, GetPathCoord (km 1, mm = the coordinate) and UpdateNotebookRecords
// (stores under `next_note_id`, which may be 0, as a store that numbers from 0 would); every other
// method is unimplemented. GetPathCoord calls may be held unanswered (HoldPaths) until let go.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <string>

#include <grpcpp/grpcpp.h>

#include "proto/quorvex_data_server.grpc.pb.h"

namespace data_test {

class FakeServer final : public quorvex_data_server::QuorvexDataServer::Service
{
public:
  // Set by a test before the calls that read them on the server's threads. Atomic: that order
  // is kept by the call, through gRPC, where ThreadSanitizer cannot see it.
  std::atomic<int> block_length{1000};
  std::atomic<int32_t> range_start{0};
  std::atomic<int32_t> range_end{100000};
  std::atomic<int32_t> channel_alpha{0};  // of the one channel GetDataInfo describes when not 0
  std::atomic<int> gps_points{1};         // points returned for any GetGpsData
  std::atomic<int> close_calls{0};
  std::atomic<int> gps_calls{0};
  std::atomic<int> next_note_id{0};  // the id UpdateNotebookRecords gives a new record

  FakeServer()
  {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    builder.RegisterService(this);
    m_server = builder.BuildAndStart();
  }
  ~FakeServer() override
  {
    LetPathsGo();
    m_server->Shutdown();
  }

  // From now on GetPathCoord calls wait, unanswered, until LetPathsGo (or the server goes).
  void HoldPaths()
  {
    const std::lock_guard lock(m_hold_mutex);
    m_hold_paths = true;
  }
  void LetPathsGo()
  {
    {
      const std::lock_guard lock(m_hold_mutex);
      m_hold_paths = false;
    }
    m_let_go.notify_all();
  }
  // GetPathCoord calls received so far (held ones included).
  std::atomic<int> path_calls{0};

  int port() const { return m_port; }

  grpc::Status OpenData(grpc::ServerContext*, const quorvex_data_server::DataPath*,
                        quorvex_data_server::DataHandle* reply) override
  {
    reply->set_id(7);
    return grpc::Status::OK;
  }
  grpc::Status CloseData(grpc::ServerContext*, const quorvex_data_server::DataHandle*,
                         google::protobuf::Empty*) override
  {
    ++close_calls;
    return grpc::Status::OK;
  }
  grpc::Status GetNotebook(grpc::ServerContext*, const quorvex_data_server::NotebookRequest*,
                           quorvex_data_server::NotebookResponse*) override
  {
    return grpc::Status::OK;
  }
  grpc::Status GetDataRange(grpc::ServerContext*, const quorvex_data_server::DataHandle*,
                            quorvex_data_server::DataRange* reply) override
  {
    reply->set_start_mm(range_start);
    reply->set_end_mm(range_end);
    reply->set_block_length(block_length);
    return grpc::Status::OK;
  }
  grpc::Status GetDataInfo(grpc::ServerContext*, const quorvex_data_server::DataHandle*,
                           quorvex_data_server::DataInfo* reply) override
  {
    reply->set_name("fake");
    if (channel_alpha != 0)
      reply->add_channels()->set_alpha(channel_alpha);
    return grpc::Status::OK;
  }
  grpc::Status GetGpsData(grpc::ServerContext*, const quorvex_data_server::GpsDataRequest* request,
                          quorvex_data_server::GpsDataResponse* reply) override
  {
    ++gps_calls;
    for (int i = 0; i < gps_points; ++i) {
      auto* point = reply->add_points();
      point->set_offset(request->offset());
      point->set_lat(55.5 + i);
      point->set_lon(37.25 + i);
    }
    return grpc::Status::OK;
  }
  grpc::Status GetPathCoord(grpc::ServerContext*,
                            const quorvex_data_server::PathCoordRequest* request,
                            quorvex_data_server::PathCoordResponse* reply) override
  {
    ++path_calls;
    {
      std::unique_lock lock(m_hold_mutex);
      m_let_go.wait(lock, [this] { return !m_hold_paths; });
    }
    for (const int32_t c : request->system_coords_mm()) {
      auto* out = reply->add_path_coords();
      out->set_system_coord(c);
      out->set_km(1);
      out->set_mm(c);
    }
    return grpc::Status::OK;
  }
  grpc::Status
  UpdateNotebookRecords(grpc::ServerContext*,
                        const quorvex_data_server::UpdateNotebookRecordsRequest* request,
                        quorvex_data_server::NotebookResponse* reply) override
  {
    for (const auto& record : request->records()) {
      auto* stored = reply->add_records();
      *stored = record;
      if (record.id() < 0)
        stored->set_id(next_note_id++);
    }
    return grpc::Status::OK;
  }

private:
  std::mutex m_hold_mutex;
  std::condition_variable m_let_go;
  bool m_hold_paths = false;
  int m_port = 0;
  std::unique_ptr<grpc::Server> m_server;
};

}  // namespace data_test
