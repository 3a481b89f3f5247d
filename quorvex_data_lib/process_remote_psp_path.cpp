/*
 * Finds the server name in a network path and resolves it to the text of an IP address.
 * server_name works on the path's native characters and gives an empty name for any path of
 * another form, in which case both public overloads return an empty string without resolving. One
 * overload uses the system resolver, the other hands the name as UTF-8 to the resolver it is
 * given.
 */
#include "quorvex_data_lib/process_remote_psp_path.h"

#include <iostream>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

#include "utils/utf8_path.h"

namespace quorvex_data_lib {

namespace {

// The text of the first IPv4 or IPv6 address of a getaddrinfo result list; empty when it has none.
template <typename AddrInfo>
std::string first_address(const AddrInfo* list)
{
  for (const AddrInfo* it = list; it; it = it->ai_next) {
    // Larger than the 46 bytes that the longest IPv6 text needs with its terminator.
    char buf[65] = {};
    if (it->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr, buf,
                sizeof buf);
    } else if (it->ai_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(it->ai_addr)->sin6_addr, buf,
                sizeof buf);
    } else {
      continue;
    }
    return buf;
  }
  return {};
}

#ifdef _WIN32
std::string host2ip(const std::wstring& host)
{
  WSADATA wsa_data;
  WSAStartup(MAKEWORD(2, 2), &wsa_data);
  // Declared before the lookup, so that both returns below pass through WSACleanup.
  struct Cleanup
  {
    ~Cleanup() { WSACleanup(); }
  } cleanup;

  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* list = nullptr;
  if (const int rc = GetAddrInfoW(host.c_str(), nullptr, &hints, &list); rc != 0) {
    std::cerr << "Ошибка getaddrinfo: " << gai_strerrorA(rc) << std::endl;
    return {};
  }
  // The text is copied out before the list that holds the address is freed.
  const std::string result = first_address(list);
  FreeAddrInfoW(list);
  return result;
}
#else
std::string host2ip(const std::string& host)
{
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list); rc != 0) {
    std::cerr << "Ошибка getaddrinfo: " << gai_strerror(rc) << std::endl;
    return {};
  }
  const std::string result = first_address(list);
  freeaddrinfo(list);
  return result;
}
#endif

bool is_separator(std::filesystem::path::value_type c)
{
  return c == '\\' || c == '/';
}

// The server name of a network path in the path's native characters, or empty.
std::filesystem::path::string_type server_name(const std::filesystem::path& psp_path)
{
  const auto& s = psp_path.native();
  // Four characters are the shortest possible form: two separators, a name of one character and
  // the closing separator.
  if (s.size() < 4 || !is_separator(s[0]) || !is_separator(s[1]))
    return {};
  // Only the path's first character closes the server name.
  const auto end = s.find(s[0], 2);
  if (end == s.npos)
    return {};
  // For \\srv\share the closing separator is at index 5, which gives the 3 characters from index
  // 2, "srv". In //srv\x/y the backslash does not close the name, so it is "srv\x". A third
  // separator equal to the first gives an empty name.
  return s.substr(2, end - 2);
}

}  // namespace

std::string remote_path2address(const std::filesystem::path& psp_path, const HostResolver& resolve)
{
  const auto name = server_name(psp_path);
  if (name.empty())
    return {};
  return resolve(utils::to_utf8(std::filesystem::path(name)));
}

std::string remote_path2address(const std::filesystem::path& psp_path)
{
  const auto name = server_name(psp_path);
  if (name.empty())
    return {};
  // The name stays in native characters, which is the string type host2ip takes on each platform.
  return host2ip(name);
}

}  // namespace quorvex_data_lib
