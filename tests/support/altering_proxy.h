#pragma once

// An in-process data server that stands between a client and a real one (the bundled test
// server): it forwards every call, can change a reply on its way back (a lying server), answer a
// call itself or answer a method with a failure of its own (a server that refuses), can freeze,
// taking calls and answering none until it thaws (a server stopped with SIGSTOP), and can hold the
// calls of one method alone until the test lets them go (a server slow at one thing). The deadline
// and cancellation of a client's call travel on to the real server.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "proto/quorvex_data_server.grpc.pb.h"

namespace test_support {

class AlteringProxy final : public quorvex_data_server::QuorvexDataServer::Service
{
public:
  // Changes the reply of a method (by name, "GetNotebook") before it goes back; the reply is the
  // method's reply message.
  using Alter = std::function<void(google::protobuf::Message& reply)>;

  // Forwards to the server at host:port.
  AlteringProxy(const std::string& host, int port)
      : m_stub(quorvex_data_server::QuorvexDataServer::NewStub(grpc::CreateChannel(
            host + ":" + std::to_string(port), grpc::InsecureChannelCredentials())))
  {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    builder.RegisterService(this);
    m_server = builder.BuildAndStart();
  }
  ~AlteringProxy() override
  {
    {
      std::lock_guard lock(m_mutex);
      m_held_methods.clear();
    }
    Thaw();
    m_server->Shutdown();
  }
  AlteringProxy(const AlteringProxy&) = delete;
  AlteringProxy& operator=(const AlteringProxy&) = delete;

  std::string host() const { return "127.0.0.1"; }
  int port() const { return m_port; }

  void SetAlter(const std::string& method, Alter alter)
  {
    std::lock_guard lock(m_mutex);
    m_alter[method] = std::move(alter);
  }

  // Answers a unary method (by name) itself with the reply `answer` fills, which reaches the
  // server no more (a server that refuses the call in its reply and does nothing); an empty
  // `answer` forwards the method again.
  void SetAnswer(const std::string& method, Alter answer)
  {
    std::lock_guard lock(m_mutex);
    m_answer[method] = std::move(answer);
  }

  // From now on calls of `method` are answered with `failure` and not forwarded; nullopt forwards
  // them again (the server mended).
  void SetFailure(const std::string& method, std::optional<grpc::Status> failure)
  {
    std::lock_guard lock(m_mutex);
    if (failure)
      m_failure[method] = std::move(*failure);
    else
      m_failure.erase(method);
  }

  // From now on calls are taken and held, unanswered, until Thaw (or until their caller gives up).
  void Freeze()
  {
    std::lock_guard lock(m_mutex);
    m_frozen = true;
  }
  void Thaw()
  {
    {
      std::lock_guard lock(m_mutex);
      m_frozen = false;
    }
    m_thawed.notify_all();
  }
  // From now on the calls of one method (by name, "GetData") are taken and held, unanswered,
  // until Release(method) (or until their caller gives up); the other methods answer.
  void Hold(const std::string& method)
  {
    std::lock_guard lock(m_mutex);
    m_held_methods.insert(method);
  }
  void Release(const std::string& method)
  {
    {
      std::lock_guard lock(m_mutex);
      m_held_methods.erase(method);
    }
    m_thawed.notify_all();
  }
  // Holds a call of `method` whose request `held` matches until a call of it whose request
  // `arrived` matches has come in: a server that answers the calls of one batch in another order
  // than they were sent. A client that keeps a few calls in flight sends the next one only once an
  // answer came back, so holding a call until a later one arrives answers the others first. Each
  // rule holds one call; `held` calls that come after it has let one go are not held.
  using Match = std::function<bool(const google::protobuf::Message& request)>;
  void HoldUntilArrives(const std::string& method, Match held, Match arrived)
  {
    std::lock_guard lock(m_mutex);
    m_orders.push_back({method, std::move(held), std::move(arrived)});
  }
  // Calls of `method` held unanswered right now (their callers have not given up).
  int Held(const std::string& method) const
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_holding.find(method);
    return it == m_holding.end() ? 0 : it->second;
  }
  // Calls taken since the start, by method (held ones included).
  int Calls(const std::string& method) const
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_calls.find(method);
    return it == m_calls.end() ? 0 : it->second;
  }
  // The requests of `method` taken since the start (held ones included), in the order they came,
  // each as its serialized bytes.
  std::vector<std::string> Requests(const std::string& method) const
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_requests.find(method);
    return it == m_requests.end() ? std::vector<std::string>{} : it->second;
  }
  int TotalCalls() const
  {
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& [method, count] : m_calls)
      total += count;
    return total;
  }

  using Stub = quorvex_data_server::QuorvexDataServer::Stub;

#define QUORVEX_FORWARD(Method, Request, Reply)                                                    \
  grpc::Status Method(grpc::ServerContext* context, const quorvex_data_server::Request* request,   \
                      Reply* reply) override                                                       \
  {                                                                                                \
    return forward(#Method, context, *request, reply, &Stub::Method);                              \
  }
  QUORVEX_FORWARD(OpenData, DataPath, quorvex_data_server::DataHandle)
  QUORVEX_FORWARD(CloseData, DataHandle, google::protobuf::Empty)
  QUORVEX_FORWARD(GetDataInfo, DataHandle, quorvex_data_server::DataInfo)
  QUORVEX_FORWARD(GetDataRange, DataHandle, quorvex_data_server::DataRange)
  QUORVEX_FORWARD(GetData, DataRequest, quorvex_data_server::DataResponse)
  QUORVEX_FORWARD(GetPathCoord, PathCoordRequest, quorvex_data_server::PathCoordResponse)
  QUORVEX_FORWARD(GetNotebook, NotebookRequest, quorvex_data_server::NotebookResponse)
  QUORVEX_FORWARD(UpdateNotebookRecords, UpdateNotebookRecordsRequest,
                  quorvex_data_server::NotebookResponse)
  QUORVEX_FORWARD(RemoveNotebookRecords, RemoveNotebookRecordsRequest, google::protobuf::Empty)
  QUORVEX_FORWARD(GetGpsData, GpsDataRequest, quorvex_data_server::GpsDataResponse)
  QUORVEX_FORWARD(GetVideoChannelsDesc, DataHandle, quorvex_data_server::VideoChannelsDesc)
#undef QUORVEX_FORWARD

  grpc::Status GetKnownData(grpc::ServerContext* context, const google::protobuf::Empty* request,
                            quorvex_data_server::KnownDataList* reply) override
  {
    return forward("GetKnownData", context, *request, reply, &Stub::GetKnownData);
  }

  grpc::Status
  GetVideoFrames(grpc::ServerContext* context,
                 const quorvex_data_server::VideoFrameRequest* request,
                 grpc::ServerWriter<quorvex_data_server::VideoFrameResponse>* writer) override
  {
    if (!hold("GetVideoFrames", context))
      return grpc::Status(grpc::StatusCode::CANCELLED, "given up while frozen");
    auto forwarded = grpc::ClientContext::FromServerContext(*context);
    auto reader = m_stub->GetVideoFrames(forwarded.get(), *request);
    quorvex_data_server::VideoFrameResponse frame;
    while (reader->Read(&frame)) {
      alter("GetVideoFrames", frame);
      if (!writer->Write(frame)) {
        forwarded->TryCancel();
        break;
      }
    }
    return reader->Finish();
  }

private:
  // Counts the call and holds it while frozen or while its method is held; false when its caller
  // gave up meanwhile.
  bool hold(const std::string& method, grpc::ServerContext* context)
  {
    std::unique_lock lock(m_mutex);
    ++m_calls[method];
    int& holding = m_holding[method];
    ++holding;
    bool answered = true;
    while (m_frozen || m_held_methods.count(method)) {
      if (context->IsCancelled()) {
        answered = false;
        break;
      }
      m_thawed.wait_for(lock, std::chrono::milliseconds(20));
    }
    --holding;
    return answered;
  }

  Alter find(const std::map<std::string, Alter>& table, const std::string& method) const
  {
    std::lock_guard lock(m_mutex);
    const auto it = table.find(method);
    return it == table.end() ? Alter() : it->second;
  }

  std::optional<grpc::Status> failure_of(const std::string& method) const
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_failure.find(method);
    return it == m_failure.end() ? std::nullopt : std::optional<grpc::Status>(it->second);
  }

  void alter(const std::string& method, google::protobuf::Message& reply)
  {
    if (Alter alter = find(m_alter, method))
      alter(reply);
  }

  struct Order
  {
    std::string method;
    Match held;
    Match arrived;
    bool has_arrived = false;
    bool holding = false;  // a call is held by it (each rule holds one)
  };

  // Notes the call for the order rules, then waits while one of them holds it; false when its
  // caller gave up meanwhile.
  bool keep_order(const std::string& method, const google::protobuf::Message& request,
                  grpc::ServerContext* context)
  {
    std::unique_lock lock(m_mutex);
    bool arrival = false;
    for (Order& order : m_orders)
      if (!order.has_arrived && order.method == method && order.arrived(request))
        arrival = order.has_arrived = true;
    if (arrival)
      m_thawed.notify_all();
    for (Order& order : m_orders) {
      if (order.holding || order.method != method || !order.held(request))
        continue;
      order.holding = true;
      while (!order.has_arrived) {
        if (context->IsCancelled())
          return false;
        m_thawed.wait_for(lock, std::chrono::milliseconds(20));
      }
    }
    return true;
  }

  template <class Request, class Reply>
  grpc::Status forward(const char* method, grpc::ServerContext* context, const Request& request,
                       Reply* reply,
                       grpc::Status (Stub::*rpc)(grpc::ClientContext*, const Request&, Reply*))
  {
    {
      std::lock_guard lock(m_mutex);
      m_requests[method].push_back(request.SerializeAsString());
    }
    if (!hold(method, context) || !keep_order(method, request, context))
      return grpc::Status(grpc::StatusCode::CANCELLED, "given up while frozen");
    if (auto failure = failure_of(method))
      return *failure;
    if (Alter answer = find(m_answer, method)) {
      answer(*reply);
      return grpc::Status::OK;
    }
    auto forwarded = grpc::ClientContext::FromServerContext(*context);
    const grpc::Status status = (m_stub.get()->*rpc)(forwarded.get(), request, reply);
    if (status.ok())
      alter(method, *reply);
    return status;
  }

  std::unique_ptr<Stub> m_stub;
  mutable std::mutex m_mutex;
  std::condition_variable m_thawed;
  bool m_frozen = false;
  std::set<std::string> m_held_methods;
  std::map<std::string, int> m_holding;
  std::map<std::string, int> m_calls;
  std::map<std::string, std::vector<std::string>> m_requests;
  std::map<std::string, Alter> m_alter;
  std::map<std::string, Alter> m_answer;
  std::map<std::string, grpc::Status> m_failure;
  std::vector<Order> m_orders;
  int m_port = 0;
  std::unique_ptr<grpc::Server> m_server;
};

}  // namespace test_support
