// Each folder includes only folders below it, and the typed binder (lua/bind/) only the engine and
// itself: a folder that reaches up would make the libraries depend on each other in a circle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first; a folder may include its own headers and those of folders before it.
const std::vector<std::string> kLayers = {"engine", "lua/bind", "containers", "serialize", "app",   "net",
                                          "ui",     "update",   "lua",        "atlas",     "hud",   "views",
                                          "debug",  "platform", "bindings",   "tools"};

// The layer of a path below the source root ("lua/bind/Stack.h" -> "lua/bind").
int LayerOf(const std::string& path) {
  int best = -1;
  size_t bestLen = 0;
  for (size_t i = 0; i < kLayers.size(); ++i) {
    const std::string prefix = kLayers[i] + "/";
    if (path.rfind(prefix, 0) == 0 && prefix.size() > bestLen) {
      best = static_cast<int>(i);
      bestLen = prefix.size();
    }
  }
  return best;
}

TEST(Layering, FoldersIncludeOnlyFoldersBelowThem) {
  const fs::path root = EMBERLYN_SOURCE_DIR;
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> upward;
  for (const std::string& layer : kLayers) {
    if (!fs::exists(root / layer)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      const int own = LayerOf(rel);
      std::ifstream in(entry.path());
      std::string line;
      int lineNo = 0;
      while (std::getline(in, line)) {
        ++lineNo;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const int target = LayerOf(m[1].str());
        if (target > own) upward.push_back(rel + ":" + std::to_string(lineNo) + " includes " + m[1].str());
      }
    }
  }
  EXPECT_TRUE(upward.empty()) << [&] {
    std::string s;
    for (const auto& u : upward) s += u + "\n";
    return s;
  }();
}

}  // namespace
