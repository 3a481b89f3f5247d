#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "data_server/data_reply_allocator.h"
#include "utils/handover.h"
#include "proto/quorvex_data_server.grpc.pb.h"

namespace data_server {

class NotebookStore;
class Recording;
class TestControl;

// The thirteen methods of the protocol. Handlers run on gRPC's threads at the same time; the
// handle table and the notebook table are guarded by one mutex, each notebook by its own.
// Every handler first reports the call to the test controls, which may delay or fail it.
// GetData runs through gRPC's callback interface, only so that its request and reply live on a
// protobuf arena (DataReplyAllocator); it answers like the others, on the thread that called it.
class DataService final : public quorvex_data_server::QuorvexDataServer::WithCallbackMethod_GetData<
                              quorvex_data_server::QuorvexDataServer::Service>
{
public:
  // `catalog_dir`: the folder GetKnownData lists and relative passport paths are taken from;
  // `notebooks_dir`: where the notebooks' side files go (NotebookStore::SideFileFor).
  DataService(std::filesystem::path catalog_dir, TestControl& control,
              std::filesystem::path notebooks_dir = {});
  ~DataService() override;

  using Empty = google::protobuf::Empty;
  grpc::Status OpenData(grpc::ServerContext*, const quorvex_data_server::DataPath* request,
                        quorvex_data_server::DataHandle* reply) override;
  grpc::Status CloseData(grpc::ServerContext*, const quorvex_data_server::DataHandle* request,
                         Empty* reply) override;
  grpc::Status GetDataInfo(grpc::ServerContext*, const quorvex_data_server::DataHandle* request,
                           quorvex_data_server::DataInfo* reply) override;
  grpc::Status GetDataRange(grpc::ServerContext*, const quorvex_data_server::DataHandle* request,
                            quorvex_data_server::DataRange* reply) override;
  grpc::ServerUnaryReactor* GetData(grpc::CallbackServerContext* context,
                                    const quorvex_data_server::DataRequest* request,
                                    quorvex_data_server::DataResponse* reply) override;
  grpc::Status GetPathCoord(grpc::ServerContext*,
                            const quorvex_data_server::PathCoordRequest* request,
                            quorvex_data_server::PathCoordResponse* reply) override;
  grpc::Status GetKnownData(grpc::ServerContext*, const Empty* request,
                            quorvex_data_server::KnownDataList* reply) override;
  grpc::Status GetNotebook(grpc::ServerContext*,
                           const quorvex_data_server::NotebookRequest* request,
                           quorvex_data_server::NotebookResponse* reply) override;
  grpc::Status
  UpdateNotebookRecords(grpc::ServerContext*,
                        const quorvex_data_server::UpdateNotebookRecordsRequest* request,
                        quorvex_data_server::NotebookResponse* reply) override;
  grpc::Status
  RemoveNotebookRecords(grpc::ServerContext*,
                        const quorvex_data_server::RemoveNotebookRecordsRequest* request,
                        Empty* reply) override;
  grpc::Status GetGpsData(grpc::ServerContext*, const quorvex_data_server::GpsDataRequest* request,
                          quorvex_data_server::GpsDataResponse* reply) override;
  grpc::Status GetVideoChannelsDesc(grpc::ServerContext*,
                                    const quorvex_data_server::DataHandle* request,
                                    quorvex_data_server::VideoChannelsDesc* reply) override;
  grpc::Status
  GetVideoFrames(grpc::ServerContext* context,
                 const quorvex_data_server::VideoFrameRequest* request,
                 grpc::ServerWriter<quorvex_data_server::VideoFrameResponse>* writer) override;

  // Widest range one GetData may ask for, mm; wider requests are refused.
  static constexpr int64_t kMaxDataRange = 16'384;
  // Most coordinates one GetPathCoord may carry.
  static constexpr int kMaxPathCoords = 100'000;

private:
  grpc::Status get_data(const quorvex_data_server::DataRequest* request,
                        quorvex_data_server::DataResponse* reply);
  const std::unique_ptr<DataReplyAllocator> m_allocator = std::make_unique<DataReplyAllocator>();
  struct Open
  {
    std::shared_ptr<const Recording> recording;
    std::shared_ptr<NotebookStore> notebook;
  };

  // Counts the call; applies latency, injected failures and a pending drop of every handle.
  std::optional<grpc::Status> begin(const char* method);
  // The recording of a handle, or NOT_FOUND "No data with id N".
  grpc::Status find(uint32_t id, Open& out);
  // begin() for `method`, then find() of the handle: the start of every call on an open recording.
  grpc::Status begin_open(const char* method, uint32_t id, Open& out);
  std::filesystem::path resolve(const std::string& path) const;
  std::shared_ptr<NotebookStore> notebook_for(const std::shared_ptr<const Recording>& recording);

  const std::filesystem::path m_catalog_dir;
  const std::filesystem::path m_notebooks_dir;
  TestControl& m_control;
  std::mutex m_mutex;
  std::map<uint32_t, Open> m_open;
  // One store per passport, shared by every handle of it, so that they all see one notebook.
  std::map<std::filesystem::path, std::shared_ptr<NotebookStore>> m_notebooks;
  std::mt19937 m_random;
  // Everything above, built on the thread that made the service, to gRPC's threads (begin()).
  utils::Handover m_handover;
};

}  // namespace data_server
