// quorvex-data-server --catalog DIR [--notebooks DIR] [--bind ADDRESS] [--port N]
// Serves the recordings of a folder of passports until SIGINT or SIGTERM. The notebooks are kept
// beside the passports, or under the --notebooks folder (created when missing).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>

#include "data_server/server.h"

namespace {

int Usage()
{
  std::cerr << "usage: quorvex-data-server --catalog DIR [--notebooks DIR] [--bind ADDRESS] "
               "[--port N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  data_server::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc)
      return Usage();
    const std::string value = argv[++i];
    if (arg == "--catalog") {
      options.catalog_dir = value;
    } else if (arg == "--notebooks") {
      if (value.empty())
        return Usage();
      options.notebooks_dir = std::filesystem::absolute(value).string();
    } else if (arg == "--bind") {
      options.bind = value;
    } else if (arg == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535)
        return Usage();
      options.port = int(port);
    } else {
      return Usage();
    }
  }
  if (options.catalog_dir.empty())
    return Usage();
  std::error_code ec;
  if (!std::filesystem::is_directory(options.catalog_dir, ec)) {
    std::cerr << "Catalogue folder not found: " << options.catalog_dir << "\n";
    return 1;
  }

  // The signals are taken by a thread of our own, so that gRPC's threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    data_server::Server server(options);
    std::cout << "listening on " << server.bind_address() << ":" << server.port() << std::endl;
    std::thread waiter([&server, signals] {
      int signal = 0;
      sigwait(&signals, &signal);
      server.Shutdown();
    });
    server.Wait();
    waiter.join();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
