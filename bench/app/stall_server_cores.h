#pragma once

// The cores the bench's data server, its proxy and its relay run on. A data server runs on a
// machine of its own; in the bench it runs in the window's process, and a step that holds some
// 400 GetData calls starts as many of its threads, which on the window's own cores would be
// measured as the window's stall. Threads started while a ServerCores lives run on its cores, and
// so do the threads they start in turn (Linux hands a thread's cores on to the threads it makes).

#include <pthread.h>
#include <sched.h>

#include <iostream>
#include <sstream>
#include <string>

namespace bench_app {

// The cores of a list such as "4,5".
inline cpu_set_t core_set(const std::string& cores)
{
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream list(cores);
  for (std::string core; std::getline(list, core, ',');)
    CPU_SET(std::stoi(core), &set);
  return set;
}

// Takes `cores` off the calling thread's (the window's), so that the window keeps to the rest.
inline void leave_cores(const std::string& cores)
{
  if (cores.empty())
    return;
  const cpu_set_t leave = core_set(cores);
  cpu_set_t own;
  pthread_getaffinity_np(pthread_self(), sizeof(own), &own);
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &leave))
      CPU_CLR(core, &own);
  if (CPU_COUNT(&own) == 0 || pthread_setaffinity_np(pthread_self(), sizeof(own), &own) != 0)
    std::cerr << "the window's cores cannot leave out " << cores << "\n";
}

class ServerCores
{
public:
  // `cores`: a list such as "4,5"; empty keeps the calling thread's cores.
  explicit ServerCores(const std::string& cores)
  {
    if (cores.empty())
      return;
    const cpu_set_t wanted = core_set(cores);
    if (pthread_getaffinity_np(pthread_self(), sizeof(m_saved), &m_saved) != 0 ||
        pthread_setaffinity_np(pthread_self(), sizeof(wanted), &wanted) != 0) {
      std::cerr << "the server's cores " << cores << " cannot be set\n";
      return;
    }
    m_pinned = true;
  }
  ~ServerCores()
  {
    if (m_pinned)
      pthread_setaffinity_np(pthread_self(), sizeof(m_saved), &m_saved);
  }
  ServerCores(const ServerCores&) = delete;
  ServerCores& operator=(const ServerCores&) = delete;

private:
  cpu_set_t m_saved{};
  bool m_pinned = false;
};

}  // namespace bench_app
