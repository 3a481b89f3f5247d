#pragma once

// A TCP relay in front of a server, for a client whose connection must be lost: it passes bytes
// both ways until Cut, which closes every connection it carries; from then on it accepts
// connections and holds them silent, reading nothing and answering nothing (a host that takes the
// connection but never speaks: a gRPC channel stays connecting until its own connect deadline),
// until Rejoin, if ever. Refuse is Cut for a server that stopped: a new connection is reset at
// once until Rejoin. One thread of its own, joined when the relay goes.
//
// Its sockets are closed on exec, and each connection it ends is shut down before its descriptor
// is closed: a child process (a report's opener) that inherited a descriptor would otherwise keep
// the connection open, and the client would never hear that it was closed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class TcpRelay
{
public:
  explicit TcpRelay(int target_port) : m_target_port(target_port)
  {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
      throw std::runtime_error("TcpRelay: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  ~TcpRelay()
  {
    command(Command::stop);
    m_thread.join();
    for (const auto& [from, to] : m_pairs)
      end(from);
    for (const int fd : m_silent)
      end(fd);
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  std::string host() const { return "127.0.0.1"; }
  int port() const { return m_port; }

  // Closes every connection carried so far; returns once they are closed.
  void Cut() { command(Command::cut); }
  // Closes every connection carried so far and resets each new one (the server stopped);
  // returns once they are closed.
  void Refuse() { command(Command::refuse); }
  // Closes the connections held silent since Cut and passes new ones again (the host is back);
  // returns once they are closed.
  void Rejoin() { command(Command::rejoin); }

  // Connections taken since Cut and held silent.
  size_t Silent() const
  {
    std::lock_guard lock(m_mutex);
    return m_silent.size();
  }
  // Whether the client closed silent connection `i` (what it sent is read and dropped).
  bool ClosedByClient(size_t i) const
  {
    std::lock_guard lock(m_mutex);
    char bytes[4096];
    for (;;) {
      const ssize_t got = ::recv(m_silent.at(i), bytes, sizeof bytes, MSG_DONTWAIT);
      if (got > 0)
        continue;
      return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }

private:
  enum class Command : char
  {
    cut = 'c',
    rejoin = 'r',
    refuse = 'x',
    stop = 's',
  };

  static sockaddr_in loopback(int port)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  void command(Command c)
  {
    std::unique_lock lock(m_mutex);
    const unsigned done = m_done + 1;
    const char byte = static_cast<char>(c);
    if (::write(m_wake[1], &byte, 1) != 1)
      throw std::runtime_error("TcpRelay: cannot wake its thread");
    m_acknowledged.wait(lock, [&] { return m_done >= done; });
  }

  // Ends the connection itself, whoever else holds its descriptor, then closes the descriptor.
  static void end(int fd)
  {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  void close_pair(int fd)
  {
    const int other = m_pairs.at(fd);
    m_pairs.erase(fd);
    m_pairs.erase(other);
    end(fd);
    end(other);
  }

  void run()
  {
    for (;;) {
      std::vector<pollfd> polled{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
      for (const auto& [from, to] : m_pairs)
        polled.push_back({from, POLLIN, 0});
      if (::poll(polled.data(), polled.size(), -1) < 0)
        continue;
      if (polled[0].revents) {
        char byte = 0;
        if (::read(m_wake[0], &byte, 1) != 1)
          continue;
        std::lock_guard lock(m_mutex);
        if (byte == static_cast<char>(Command::cut) || byte == static_cast<char>(Command::refuse)) {
          for (const auto& [from, to] : m_pairs)
            end(from);
          m_pairs.clear();
          m_cut = true;
          m_refuse = byte == static_cast<char>(Command::refuse);
        }
        if (byte == static_cast<char>(Command::rejoin)) {
          for (const int fd : m_silent)
            end(fd);
          m_silent.clear();
          m_cut = false;
          m_refuse = false;
        }
        ++m_done;
        m_acknowledged.notify_all();
        if (byte == static_cast<char>(Command::stop))
          return;
        continue;
      }
      if (polled[1].revents)
        take();
      for (size_t i = 2; i < polled.size(); ++i) {
        if (!polled[i].revents || !m_pairs.count(polled[i].fd))
          continue;
        char bytes[65536];
        const ssize_t got = ::recv(polled[i].fd, bytes, sizeof bytes, 0);
        const int to = m_pairs.at(polled[i].fd);
        if (got <= 0 || ::send(to, bytes, size_t(got), MSG_NOSIGNAL) != got)
          close_pair(polled[i].fd);
      }
    }
  }

  void take()
  {
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      return;
    std::lock_guard lock(m_mutex);
    if (m_refuse) {
      // Reset at once, as a port where nothing listens answers (a port that stops listening
      // could not be had again for Rejoin while the connections it carried wind down).
      const linger reset{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(client);
      return;
    }
    if (m_cut) {
      m_silent.push_back(client);
      return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(m_target_port);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(client);
      if (server >= 0)
        ::close(server);
      return;
    }
    m_pairs[client] = server;
    m_pairs[server] = client;
  }

  const int m_target_port;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::condition_variable m_acknowledged;
  unsigned m_done = 0;
  bool m_cut = false;
  bool m_refuse = false;       // since Refuse: each new connection is reset
  std::map<int, int> m_pairs;  // both ends of each carried connection, each to the other
  std::vector<int> m_silent;
  std::thread m_thread;
};

}  // namespace test_support
