#include "quorvex_data_lib/stub_factory.h"

#include <fmt/format.h>
#include <limits>
#include <stdexcept>
#include <grpcpp/channel.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

namespace quorvex_data_lib {

std::string StubFactory::make_target(const std::string& host, int port)
{
  if (host.empty())
    return fmt::format("{}:{}", "127.0.0.1", port);
  // An IPv6 literal needs brackets, or its colons run into the port.
  if (host.find(':') != std::string::npos && host.front() != '[')
    return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

namespace {

grpc::ChannelArguments channel_arguments()
{
  grpc::ChannelArguments args;
  // A server that went away and came back is reached again within a second, rather than after
  // gRPC's default backoff of up to two minutes, during which every call fails at once.
  // The minimum backoff stays at its default: gRPC also takes it as the time a connection attempt
  // may last, and a slow link or a busy server needs more than a tenth of a second to answer.
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
  // Replies as large as a protobuf message may be (gRPC's default stops at 4 MiB: a notebook
  // past it would lock the recording).
  args.SetMaxReceiveMessageSize(std::numeric_limits<int>::max());
  return args;
}

}  // namespace

int StubFactory::checked_port(int port)
{
  // gRPC would dial the port modulo 65536 (70000 reaches 4464): refuse it instead.
  if (port < 1 || port > 65535)
    throw std::invalid_argument(
        fmt::format("Invalid data server port {}: a port lies in 1..65535", port));
  return port;
}

StubFactory::StubFactory(std::string host, int port)
    : m_target(make_target(host, checked_port(port))), m_channel(another_channel())
{}

std::shared_ptr<grpc::Channel> StubFactory::another_channel() const
{
  return grpc::CreateCustomChannel(m_target, grpc::InsecureChannelCredentials(),
                                   channel_arguments());
}

StubFactory::~StubFactory() = default;

std::unique_ptr<quorvex_data_server::QuorvexDataServer::Stub> StubFactory::new_stub()
{
  return quorvex_data_server::QuorvexDataServer::NewStub(m_channel);
}

bool StubFactory::connected() const
{
  return m_channel && m_channel->GetState(false) == GRPC_CHANNEL_READY;
}

}  // namespace quorvex_data_lib
