#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"

namespace {
void Usage() {
  std::fprintf(stderr,
               "usage: emberlyn <command> [options]\n"
               "  run [--content URL|DIR] [--data DIR] [--server HOST:PORT|URL] [--frames N] [--fps N]\n"
               "      [--fast] [--reachability none|carrier|wifi]   the headless player\n"
               "  pack SRC OUT [--version N]                         build bundles, ver and res\n"
               "  inspect FILE                                       print a ver, res, bundle or manifest\n"
               "  serve content DIR [--port P] [--faults SPEC]       loopback content host\n"
               "  serve game [--port P] [--http-port P]              loopback test game server\n"
               "  api                                                print the script API reference\n");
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
  if (cmd == "serve" && argc >= 3) {
    std::string what = argv[2];
    if (what == "content") return CmdServeContent(argc - 2, argv + 2);
    if (what == "game") return CmdServeGame(argc - 2, argv + 2);
  }
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    Usage();
    return 0;
  }
  Usage();
  return 2;
}
