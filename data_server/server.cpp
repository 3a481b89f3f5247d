#include "data_server/server.h"

#include <chrono>
#include <stdexcept>

#include <fmt/format.h>
#include <grpc/impl/codegen/grpc_types.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include "data_server/data_service.h"
#include "data_server/test_control.h"

namespace data_server {

struct Server::Impl
{
  ServerOptions options;
  int port = 0;
  TestControl control;
  std::unique_ptr<DataService> service;
  std::unique_ptr<grpc::Server> server;
};

Server::Server(ServerOptions options) : m_impl(std::make_unique<Impl>())
{
  m_impl->options = std::move(options);
  m_impl->service = std::make_unique<DataService>(m_impl->options.catalog_dir, m_impl->control,
                                                  m_impl->options.notebooks_dir);
  grpc::ServerBuilder builder;
  const std::string address = fmt::format("{}:{}", m_impl->options.bind, m_impl->options.port);
  // Without this a second server could share a busy port silently and take half its calls.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &m_impl->port);
  builder.RegisterService(m_impl->service.get());
  m_impl->server = builder.BuildAndStart();
  if (!m_impl->server || m_impl->port == 0)
    throw std::runtime_error(fmt::format("Start data server: cannot listen on {}", address));
}

Server::~Server()
{
  Shutdown();
  m_impl->server->Wait();
}

int Server::port() const
{
  return m_impl->port;
}

const std::string& Server::bind_address() const
{
  return m_impl->options.bind;
}

void Server::Wait()
{
  m_impl->server->Wait();
}

void Server::Shutdown()
{
  // Held calls must end before the server can.
  m_impl->control.HoldCalls(false);
  // Calls still running (a long video stream) are cancelled after a short grace period.
  m_impl->server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
}

TestControl& Server::control()
{
  return m_impl->control;
}

}  // namespace data_server
