#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"

#ifndef EMBERLYN_VERSION
// Used only when the build does not define the version itself.
#define EMBERLYN_VERSION "0.1.0"
#endif

namespace {
void Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: emberlyn <command> [options]        (emberlyn <command> --help for its options)\n"
               "  run [--content URL|DIR] [--data DIR] [--server HOST:PORT|URL] [--frames N] [--fps N]\n"
               "      [--fast] [--strict] [--reachability none|carrier|wifi] [--screen WxH]\n"
               "      [--capture DIR [--capture-frames N[,N...]]]\n"
               "      [--scene hud-test [--press FRAME:BUTTON]... [--scene-capture N[,N...]]]\n"
               "                                                     the headless player\n"
               "  pack SRC OUT [--version N] [-v]                    build bundles, ver and res\n"
               "  inspect FILE                                       print a ver, res, bundle or manifest\n"
               "  serve content DIR [--port P] [--faults SPEC]       loopback content host\n"
               "  serve game [--port P] [--http-port P]              loopback test game server\n"
               "  api                                                print the script API reference\n"
               "  --version                                          print the version\n");
}
}  // namespace

int main(int argc, char** argv) {
  using namespace emberlyn::tools;
  if (argc < 2) {
    Usage();
    return 2;
  }
  std::string cmd = argv[1];
  // Each command sees its own arguments with argv[0] = the command name.
  if (cmd == "run") return CmdRun(argc - 1, argv + 1);
  if (cmd == "pack") return CmdPack(argc - 1, argv + 1);
  if (cmd == "inspect") return CmdInspect(argc - 1, argv + 1);
  if (cmd == "api") return CmdApi(argc - 1, argv + 1);
  if (cmd == "serve") {
    // The count is checked before argv[2] is read, so a bare "serve" becomes an empty name and
    // gets its own message below. For "emberlyn serve game --quiet", argc is 4 and the handler
    // receives 2 arguments, "game" and "--quiet".
    std::string what = argc >= 3 ? argv[2] : "";
    if (what == "content") return CmdServeContent(argc - 2, argv + 2);
    if (what == "game") return CmdServeGame(argc - 2, argv + 2);
    if (what == "-h" || what == "--help") {
      std::fputs("usage: emberlyn serve content DIR ... | emberlyn serve game ...\n", stdout);
      return 0;
    }
    // The joined string is a temporary that lives until the whole fprintf call ends, so its
    // c_str() stays valid while printing.
    std::fprintf(stderr, "emberlyn serve: %s; serve content or serve game\n",
                 what.empty() ? "what to serve is missing" : ("unknown server \"" + what + "\"").c_str());
    return 2;
  }
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    Usage(stdout);
    return 0;
  }
  if (cmd == "--version" || cmd == "version") {
    std::printf("emberlyn %s\n", EMBERLYN_VERSION);
    return 0;
  }
  std::fprintf(stderr, "emberlyn: unknown command \"%s\"\n", cmd.c_str());
  Usage();
  return 2;
}
