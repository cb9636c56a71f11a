#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/CliArgs.h"
#include "tools/Packer.h"
#include "tools/commands.h"
#include "update/StringExtension.h"

namespace emberlyn::tools {

namespace {
const char* kPackUsage =
    "usage: emberlyn pack SRC OUT [--version N] [-v]\n"
    "  SRC        the content folder (scripts, scenes, textures)\n"
    "  OUT        the output folder: AndroidRelease/ with its bundles, ver and res (not inside SRC)\n"
    "  --version  the version number written into ver (default: the next after the one in OUT, else 1)\n"
    "  -v         list every packed file with its bundle\n";
}  // namespace

int CmdPack(int argc, char** argv) {
  std::string src, out;
  int version = -1;
  bool verbose = false;
  PackOptions options;
  options.requireMain = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kPackUsage, stdout);
      return 0;
    }
    if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (a == "--version" && i + 1 < argc) {
      try {
        version = static_cast<int>(ParseCliInt(a, argv[++i], 0, 2147483647));
      } catch (const CliError& e) {
        std::fprintf(stderr, "emberlyn pack: %s\n", e.what());
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "emberlyn pack: unknown option %s\n%s", a.c_str(), kPackUsage);
      return 2;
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
    std::fputs(kPackUsage, stderr);
    return 2;
  }
  if (version < 0) version = PackedVersion(out, options) + 1;
  PackResult r = PackContent(src, out, version, options);
  for (auto& s : r.skipped) std::fprintf(stderr, "emberlyn pack: warning: skipped %s\n", s.c_str());
  if (!r.ok) {
    std::fprintf(stderr, "emberlyn pack: %s\n", r.error.c_str());
    return 1;
  }
  if (verbose)
    for (auto& p : r.packed) std::printf("  %s\n", p.c_str());
  for (auto& name : r.removed) std::printf("removed %s (no longer made)\n", name.c_str());
  std::printf("packed %zu bundles into %s (version %d)\n", r.bundles.size(), r.platformDir.c_str(), version);
  return 0;
}

}  // namespace emberlyn::tools
