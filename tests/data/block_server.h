#pragma once

// A small in-process data server for block loading: GetData answers every block with one echo
// whose delay tells the block apart, and can refuse chosen starts, drop the open handle when a
// chosen start arrives, or stop answering (UNAVAILABLE) from a chosen start on. It counts the
// requests of each start, the OpenData calls and the most GetData requests it served at once.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <grpcpp/grpcpp.h>

#include "proto/quorvex_data_server.grpc.pb.h"

namespace data_test {

class BlockServer final : public quorvex_data_server::QuorvexDataServer::Service
{
public:
  struct Rules
  {
    std::set<int32_t> refused;
    std::optional<int32_t> drop_handle_at;  // once
    std::optional<int32_t> gone_from;
  };

  BlockServer()
  {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    builder.RegisterService(this);
    m_server = builder.BuildAndStart();
  }
  ~BlockServer() override
  {
    m_server->Shutdown();
    // Shutdown waited for the calls; their lock shows that order to ThreadSanitizer, which cannot
    // see it through gRPC.
    const std::lock_guard lock(m_mutex);
  }

  int port() const { return m_port; }

  // Replaces the failure rules (none at first).
  void set_rules(Rules rules)
  {
    std::lock_guard lock(m_mutex);
    m_rules = std::move(rules);
  }

  int requests(int32_t start) const
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_requests.find(start);
    return it == m_requests.end() ? 0 : it->second;
  }
  int opens() const
  {
    std::lock_guard lock(m_mutex);
    return m_opens;
  }
  int most_at_once() const
  {
    std::lock_guard lock(m_mutex);
    return m_most_at_once;
  }

  grpc::Status OpenData(grpc::ServerContext*, const quorvex_data_server::DataPath*,
                        quorvex_data_server::DataHandle* reply) override
  {
    std::lock_guard lock(m_mutex);
    m_handle = static_cast<uint32_t>(++m_opens);
    reply->set_id(m_handle);
    return grpc::Status::OK;
  }
  grpc::Status CloseData(grpc::ServerContext*, const quorvex_data_server::DataHandle*,
                         google::protobuf::Empty*) override
  {
    return grpc::Status::OK;
  }
  grpc::Status GetData(grpc::ServerContext*, const quorvex_data_server::DataRequest* request,
                       quorvex_data_server::DataResponse* reply) override
  {
    const int32_t start = request->start_mm();
    {
      std::lock_guard lock(m_mutex);
      ++m_requests[start];
      m_most_at_once = std::max(m_most_at_once, ++m_at_once);
    }
    // Long enough for a batch to have several requests outstanding.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(m_mutex);
    --m_at_once;
    if (m_rules.drop_handle_at == start) {
      m_rules.drop_handle_at.reset();
      m_handle = 0;
    }
    if (request->handle().id() != m_handle || m_handle == 0)
      return {grpc::StatusCode::NOT_FOUND,
              "No data with id " + std::to_string(request->handle().id())};
    if (m_rules.gone_from && start >= *m_rules.gone_from)
      return {grpc::StatusCode::UNAVAILABLE, "gone"};
    if (m_rules.refused.contains(start))
      return {grpc::StatusCode::INVALID_ARGUMENT, "refused"};
    reply->set_start_mm(start);
    auto* channel = reply->add_ultrasound();
    channel->set_rail(0);
    channel->set_ch_num(1);
    auto* strobe = channel->add_strobes();
    strobe->set_offset(1);
    auto* sample = strobe->add_samples();
    sample->set_delay(start / 1000);
    sample->set_ampl(7);
    return grpc::Status::OK;
  }

private:
  int m_port = 0;
  std::unique_ptr<grpc::Server> m_server;
  mutable std::mutex m_mutex;
  Rules m_rules;
  std::map<int32_t, int> m_requests;
  int m_opens = 0;
  uint32_t m_handle = 0;
  int m_at_once = 0;
  int m_most_at_once = 0;
};

}  // namespace data_test
