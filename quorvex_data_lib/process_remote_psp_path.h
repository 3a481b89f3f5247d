#pragma once

// The server named by a network passport path (\\server\share\... or //server/share/...).

#include <filesystem>
#include <functional>
#include <string>

namespace quorvex_data_lib {

// Resolves a host name into the text of its first IPv4 address, or "" when it does not resolve.
using HostResolver = std::function<std::string(const std::string& host)>;

// The address of the server that a network passport path names: the path begins with two
// separators ('\' or '/', any mix), and the server name runs up to the next occurrence of the
// path's first character. Any other path, a missing closing separator or an empty name gives "",
// without any resolution. The name is resolved by the system resolver (first IPv4 address, dotted);
// a name that does not resolve writes "Ошибка getaddrinfo: " and the system's message on stderr
// and gives "". Blocks the calling thread while the name resolves.
std::string remote_path2address(const std::filesystem::path& psp_path);

// The same rule with the resolution injected (used by tests).
std::string remote_path2address(const std::filesystem::path& psp_path, const HostResolver& resolve);

}  // namespace quorvex_data_lib
