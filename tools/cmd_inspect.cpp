#include <cstdio>

#include "tools/commands.h"

namespace emberlyn::tools {
int CmdInspect(int, char**) {
  std::fprintf(stderr, "emberlyn: this command is not built yet\n");
  return 2;
}
}  // namespace emberlyn::tools
