#pragma once

// One gRPC channel to the data server and the stubs made on it.

#include "proto/quorvex_data_server.grpc.pb.h"

#include <memory>
#include <string>

namespace grpc {
class Channel;
}

namespace quorvex_data_lib {

// Owns (a share of) one insecure channel to host:port; a lost connection is tried again after
// 100 ms, backing off to at most 1 s; replies up to 2 GiB are received (gRPC's defaults
// otherwise). Creating
// the factory does not connect; the first call does. An empty host means the IPv4 loopback
// address; an IPv6 literal is bracketed in the target. The port is written as given.
class StubFactory
{
public:
  // Throws std::invalid_argument "Invalid data server port P: a port lies in 1..65535" for a port
  // outside 1..65535 (nothing is dialled then).
  StubFactory(std::string host, int port);
  ~StubFactory();

  // A new stub on the factory's channel; every stub shares the channel.
  std::unique_ptr<quorvex_data_server::QuorvexDataServer::Stub> new_stub();

  // Whether the channel holds a live connection now (it is not asked to connect).
  bool connected() const;
  // The channel itself (for calls that take their replies as bytes).
  const std::shared_ptr<grpc::Channel>& channel() const { return m_channel; }
  // A channel of its own to the same server with the same arguments, which shares the connection
  // of channel() (gRPC pools connections of equal target and arguments): the server watch's.
  std::shared_ptr<grpc::Channel> another_channel() const;

  // The channel target "host:port" (for diagnostics and tests).
  static std::string make_target(const std::string& host, int port);
  // The port when it lies in 1..65535; throws as the constructor otherwise.
  static int checked_port(int port);

private:
  std::string m_target;
  std::shared_ptr<grpc::Channel> m_channel;
};

}  // namespace quorvex_data_lib
