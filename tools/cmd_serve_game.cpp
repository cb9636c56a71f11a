// emberlyn serve game [--port P] [--http-port P] [--sign-key K] [--password-key K] [--push-ms N]
//                     [--account PID:PASSWORD]... [--tls-cert FILE --tls-key FILE] [--quiet]
// The loopback test game server; runs until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/AppConst.h"
#include "tools/GameServer.h"
#include "tools/commands.h"

namespace emberlyn::tools {

namespace {
void ServeGameUsage() {
  std::fprintf(stderr,
               "usage: emberlyn serve game [--port P] [--http-port P|-1] [--sign-key K] [--password-key K]\n"
               "                           [--push-ms N] [--account PID:PASSWORD]... [--tls-cert F --tls-key F]\n"
               "                           [--quiet]\n");
}
}  // namespace

int CmdServeGame(int argc, char** argv) {
  GameServerOptions o;
  o.passwordKey = GameSetting::Instance().ClientPasswordKey();
  bool quiet = false;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      auto next = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument("missing value after " + a);
        return argv[++i];
      };
      if (a == "--port") {
        o.port = std::stoi(next());
      } else if (a == "--http-port") {
        o.httpPort = std::stoi(next());
      } else if (a == "--sign-key") {
        o.signKey = next();
      } else if (a == "--password-key") {
        o.passwordKey = next();
      } else if (a == "--push-ms") {
        o.pushIntervalMs = std::stoi(next());
      } else if (a == "--account") {
        std::string v = next();
        auto colon = v.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("--account wants PID:PASSWORD");
        o.accounts[v.substr(0, colon)] = v.substr(colon + 1);
      } else if (a == "--tls-cert") {
        o.tlsCertFile = next();
      } else if (a == "--tls-key") {
        o.tlsKeyFile = next();
      } else if (a == "--quiet") {
        quiet = true;
      } else if (a == "-h" || a == "--help") {
        ServeGameUsage();
        return 0;
      } else {
        throw std::invalid_argument("unknown option " + a);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "emberlyn serve game: %s\n", e.what());
    ServeGameUsage();
    return 2;
  }
  if (o.tlsCertFile.empty() != o.tlsKeyFile.empty()) {
    std::fprintf(stderr, "emberlyn serve game: --tls-cert and --tls-key go together\n");
    return 2;
  }
  if (!quiet) {
    o.log = [](const std::string& line) {
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    };
  }
  // Block the stop signals before the server's thread starts, then wait for one here.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    GameServer server(o);
    std::fprintf(stdout, "game server: socket 127.0.0.1:%d\n", server.port());
    if (server.httpPort() >= 0) std::fprintf(stdout, "game server: http %s\n", server.httpUrl().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    std::fprintf(stdout, "game server: stopping\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "emberlyn serve game: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace emberlyn::tools
