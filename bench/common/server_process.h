#pragma once

#include <cstdio>
#include <string>

#include <sys/types.h>

namespace bench_support {

// The bundled data server in a child process, so that the viewer's resident set is its own. Make
// it before the application object and before any thread, while fork is safe.
class ServerProcess
{
public:
  // Serves the sample catalogue; `passport` names the recording whose path passport() gives.
  explicit ServerProcess(const std::string& passport);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return m_port; }
  const std::string& passport() const { return m_passport; }
  // GetData calls the server has served so far.
  double GetDataCalls();

private:
  std::string ReadLine();

  pid_t m_pid = -1;
  int m_out = -1;
  FILE* m_in = nullptr;
  int m_port = 0;
  std::string m_passport;
};

}  // namespace bench_support
