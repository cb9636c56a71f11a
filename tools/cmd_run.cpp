#include <cstdio>
#include <string>

#include "tools/Player.h"
#include "tools/commands.h"

namespace emberlyn::tools {

int CmdRun(int argc, char** argv) {
  // One line at a time, so a reader of a pipe sees each line as it happens.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  PlayerOptions options;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(RunUsage(), stdout);
      return 0;
    }
  }
  if (!ParseRunOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "emberlyn run: %s\n%s", error.c_str(), RunUsage());
    return 2;
  }
  Player::InstallSignalHandlers();
  Player player(options);
  return player.Run().exitCode;
}

}  // namespace emberlyn::tools
