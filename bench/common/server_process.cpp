/*
 * Forks a child that runs the server and talks to it over two pipes. The child first sends two
 * lines, port and passport path; after that each byte written to it brings back one line with a
 * count. Replies are read in the order they were asked for.
 */
#include "common/server_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "data_server/test_control.h"
#include "data_server/test_server.h"

namespace bench_support {

namespace {

void WriteAll(int fd, const std::string& text)
{
  // write may take only part of the text, so the rest is sent in further rounds.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      throw std::runtime_error("write to the server process failed");
    done += static_cast<size_t>(n);
  }
}

}  // namespace

ServerProcess::ServerProcess(const std::string& passport)
{
  int to_child[2];
  int to_parent[2];
  if (pipe(to_child) != 0 || pipe(to_parent) != 0)
    throw std::runtime_error("pipe failed");
  m_pid = fork();
  if (m_pid < 0)
    throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    // The child must drop its own copy of this write end, or its read would never see the end of
    // input.
    close(to_child[1]);
    close(to_parent[0]);
    {
      data_server::TestServer server;
      WriteAll(to_parent[1],
               std::to_string(server.port()) + "\n" + server.passport(passport) + "\n");
      // Each byte from the viewer asks for the GetData calls so far; end of input ends it.
      char request;
      while (read(to_child[0], &request, 1) == 1)
        WriteAll(to_parent[1], std::to_string(server.control().Calls("GetData")) + "\n");
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent; the block above
    // has already destroyed the server.
    _exit(0);
  }
  close(to_child[0]);
  // With the parent's copy closed, a child that dies ends the input, and ReadLine throws instead
  // of blocking.
  close(to_parent[1]);
  m_out = to_child[1];
  m_in = fdopen(to_parent[0], "r");
  m_port = std::stoi(ReadLine());
  m_passport = ReadLine();
}

ServerProcess::~ServerProcess()
{
  // Closing this pipe ends the child's read loop; it has to come before waitpid, which would
  // otherwise wait forever.
  close(m_out);
  fclose(m_in);
  waitpid(m_pid, nullptr, 0);
}

double ServerProcess::GetDataCalls()
{
  WriteAll(m_out, "?");
  return std::stod(ReadLine());
}

std::string ServerProcess::ReadLine()
{
  char buffer[4096];
  if (!fgets(buffer, sizeof buffer, m_in))
    throw std::runtime_error("the server process ended");
  std::string line(buffer);
  if (!line.empty() && line.back() == '\n')
    line.pop_back();
  return line;
}

}  // namespace bench_support
