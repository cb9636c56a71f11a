#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/Packer.h"
#include "tools/commands.h"
#include "update/StringExtension.h"

namespace emberlyn::tools {

int CmdPack(int argc, char** argv) {
  std::string src, out;
  int version = 1;
  PackOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--version" && i + 1 < argc) {
      std::string v = argv[++i];
      version = vorn::StringExtension::IntValue(v);
      if (version <= 0 && v != "0") {
        std::fprintf(stderr, "emberlyn pack: --version needs a number\n");
        return 2;
      }
    } else if (src.empty()) {
      src = a;
    } else if (out.empty()) {
      out = a;
    } else {
      src.clear();
      break;
    }
  }
  if (src.empty() || out.empty()) {
    std::fprintf(stderr, "usage: emberlyn pack SRC OUT [--version N]\n");
    return 2;
  }
  PackResult r = PackContent(src, out, version, options);
  if (!r.ok) {
    std::fprintf(stderr, "emberlyn pack: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("packed %zu bundles into %s (version %d)\n", r.bundles.size(), r.platformDir.c_str(), version);
  return 0;
}

}  // namespace emberlyn::tools
