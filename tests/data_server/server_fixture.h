/*
 * Gives each test its own data server and a gRPC client connected to it over loopback. googletest
 * builds the fixture anew for every test, so handles and notebook changes are not shared through
 * it. A test usually gets a handle from Open and passes the id to the request helpers, which
 * return the status unchecked so that expected failures can be tested too.
 */
#pragma once

#include <memory>
#include <string>

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data_server/test_server.h"
#include "proto/quorvex_data_server.grpc.pb.h"

namespace data_server_test {

namespace pb = quorvex_data_server;

inline std::unique_ptr<pb::QuorvexDataServer::Stub> MakeStub(int port)
{
  return pb::QuorvexDataServer::NewStub(
      grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
}

// A running test server with a raw stub on it, and short-hands for the common calls.
class ServerTest : public ::testing::Test
{
protected:
  ServerTest() : stub(MakeStub(server.port())) {}

  uint32_t Open(const std::string& file)
  {
    grpc::ClientContext ctx;
    pb::DataPath path;
    path.set_path_psp(server.passport(file));
    pb::DataHandle handle;
    const grpc::Status status = stub->OpenData(&ctx, path, &handle);
    // ASSERT_* needs a void function, so a failed open is only recorded and the test runs on.
    EXPECT_TRUE(status.ok()) << status.error_message();
    return handle.id();
  }

  grpc::Status GetData(uint32_t id, int32_t start, int32_t end, pb::DataResponse& out,
                       bool ultrasound = true, bool multimagnetic = true, bool hws = true)
  {
    grpc::ClientContext ctx;
    pb::DataRequest req;
    req.mutable_handle()->set_id(id);
    req.set_start_mm(start);
    req.set_end_mm(end);
    req.set_get_ultrasound(ultrasound);
    req.set_get_multimagnetic(multimagnetic);
    req.set_get_hws(hws);
    // Callers may reuse out; clearing it keeps an earlier answer from showing after a failed call.
    out.Clear();
    return stub->GetData(&ctx, req, &out);
  }

  grpc::Status GetNotebook(uint32_t id, pb::NotebookResponse& out)
  {
    grpc::ClientContext ctx;
    pb::NotebookRequest req;
    req.mutable_handle()->set_id(id);
    out.Clear();
    return stub->GetNotebook(&ctx, req, &out);
  }

  grpc::Status Save(uint32_t id, const pb::NotebookRecord& record, pb::NotebookResponse& out)
  {
    grpc::ClientContext ctx;
    pb::UpdateNotebookRecordsRequest req;
    req.mutable_handle()->set_id(id);
    *req.add_records() = record;
    out.Clear();
    return stub->UpdateNotebookRecords(&ctx, req, &out);
  }

  // Must stay declared before stub: members are built in this order and stub's initialiser reads
  // the port. Destruction runs in reverse, so the stub goes first.
  data_server::TestServer server;
  std::unique_ptr<pb::QuorvexDataServer::Stub> stub;
};

}  // namespace data_server_test
