// emberlyn serve game [--port P] [--http-port P] [--sign-key K] [--password-key K] [--push-ms N]
//                     [--account PID:PASSWORD]... [--tls-cert FILE --tls-key FILE] [--quiet]
// The loopback test game server; runs until SIGINT or SIGTERM. The keys can also come from a file or
// the environment, so they need not show in the process list.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "app/AppConst.h"
#include "tools/CliArgs.h"
#include "tools/GameServer.h"
#include "tools/commands.h"

namespace emberlyn::tools {

namespace {
void ServeGameUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: emberlyn serve game [--port P] [--http-port P|-1] [--sign-key K] [--password-key K]\n"
               "                           [--push-ms N] [--account PID:PASSWORD]... [--tls-cert F --tls-key F]\n"
               "                           [--quiet]\n"
               "  --port P              socket port on 127.0.0.1 (0: any free port, printed at start)\n"
               "  --http-port P         HTTP port (0: any free port; -1: no HTTP side)\n"
               "  --sign-key K          request signing key; or --sign-key-file F, or EMBERLYN_SIGN_KEY\n"
               "  --password-key K      login password cipher key; or --password-key-file F, or\n"
               "                        EMBERLYN_PASSWORD_KEY\n"
               "  --push-ms N           a push to every socket client every N ms (0 to 3600000)\n"
               "  --account PID:PASS    an account (repeatable); or --accounts-file F, one PID:PASS a line\n"
               "  --tls-cert F --tls-key F   the HTTP side speaks https\n"
               "  --quiet               no line per request\n");
}

// Splits at the first colon only, so a password may hold colons: "7:a:b" gives account "7" the
// password "a:b". An empty password is accepted, an empty PID is refused, and a PID given twice
// keeps the later password. The from text names the option, and for a file its path, in the error.
void AddAccount(GameServerOptions& o, const std::string& v, const std::string& from) {
  auto colon = v.find(':');
  if (colon == std::string::npos || colon == 0) throw CliError(from + " wants PID:PASSWORD");
  o.accounts[v.substr(0, colon)] = v.substr(colon + 1);
}
}  // namespace

// Settings are layered by plain assignment: the built-in password key first, then the environment,
// then the options from left to right, so the last writer wins. Returns 2 for a bad command line,
// 1 when the server throws, and 0 after help or a stop signal.
int CmdServeGame(int argc, char** argv) {
  GameServerOptions o;
  o.passwordKey = GameSetting::Instance().ClientPasswordKey();
  // A variable that is set but empty counts as unset here and below, so it cannot blank out a key.
  if (const char* k = std::getenv("EMBERLYN_SIGN_KEY"); k && *k) o.signKey = k;
  if (const char* k = std::getenv("EMBERLYN_PASSWORD_KEY"); k && *k) o.passwordKey = k;
  bool quiet = false;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Moves the loop's own index, so the value just taken is not read again as an option. The
      // text is taken as it stands, even when it begins with a dash.
      auto next = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument("missing value after " + a);
        return argv[++i];
      };
      if (a == "--port") {
        o.port = ParseCliPort(a, next(), true);
      } else if (a == "--http-port") {
        std::string v = next();
        // The text "-1" is caught before the port parser sees it and stands for no HTTP side.
        o.httpPort = v == "-1" ? -1 : ParseCliPort(a, v, true);
      } else if (a == "--sign-key") {
        o.signKey = next();
      } else if (a == "--sign-key-file") {
        o.signKey = ReadCliSecretFile(a, next());
      } else if (a == "--password-key") {
        o.passwordKey = next();
      } else if (a == "--password-key-file") {
        o.passwordKey = ReadCliSecretFile(a, next());
      } else if (a == "--push-ms") {
        o.pushIntervalMs = static_cast<int>(ParseCliInt(a, next(), 0, 3600000));
      } else if (a == "--account") {
        AddAccount(o, next(), a);
      } else if (a == "--accounts-file") {
        std::string path = next();
        std::ifstream in(path);
        if (!in) throw CliError(a + ": cannot read " + path);
        // Carriage returns are stripped so that a file with CRLF line ends does not put one at the
        // end of each password. Empty lines and lines starting with # are skipped; a line without
        // a PID and colon throws and ends the command.
        for (std::string line; std::getline(in, line);) {
          while (!line.empty() && line.back() == '\r') line.pop_back();
          if (!line.empty() && line[0] != '#') AddAccount(o, line, a + " " + path);
        }
      } else if (a == "--tls-cert") {
        o.tlsCertFile = next();
      } else if (a == "--tls-key") {
        o.tlsKeyFile = next();
      } else if (a == "--quiet") {
        quiet = true;
      } else if (a == "-h" || a == "--help") {
        ServeGameUsage(stdout);
        return 0;
      } else {
        throw std::invalid_argument("unknown option " + a);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "emberlyn serve game: %s\n", e.what());
    ServeGameUsage(stderr);
    return 2;
  }
  // The two tests differ only when exactly one file was given; both or neither pass.
  if (o.tlsCertFile.empty() != o.tlsKeyFile.empty()) {
    std::fprintf(stderr, "emberlyn serve game: --tls-cert and --tls-key go together\n");
    return 2;
  }
  if (!quiet) {
    // Flushed line by line because stdout is fully buffered when it goes to a pipe or file, and
    // the log would otherwise show up late.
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
  // A new thread inherits this mask, so the signals stay pending for sigwait instead of ending the
  // process through the server's thread.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    // The ports are read back from the server, not from the options, because port 0 is only
    // settled once it is bound. Leaving the try block destroys the server, after the stopping line
    // is printed.
    GameServer server(o);
    std::fprintf(stdout, "game server: socket 127.0.0.1:%d\n", server.port());
    if (server.httpPort() >= 0) std::fprintf(stdout, "game server: http %s\n", server.httpUrl().c_str());
    // A parent process reading a pipe needs the chosen port now, since the next step blocks until
    // a signal comes.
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
