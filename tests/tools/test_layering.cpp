// Each folder includes only folders below it, and only folders its CMake library links: a folder that
// reaches up would make the libraries depend on each other in a circle, and an include without a link
// (or a link without an include) means the declared graph is not the one the code has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Lowest first; a folder may include its own headers and those of folders before it.
const std::vector<std::string> kLayers = {"engine", "binder", "containers", "serialize", "app",   "resources",
                                          "net",    "ui",     "update",     "lua",       "atlas", "hud",
                                          "views",  "debug",  "platform",   "bindings",  "tools"};

// The layer of a path below the source root ("binder/Stack.h" -> index of "binder"), -1 for none.
int LayerOf(const std::string& path) {
  for (size_t i = 0; i < kLayers.size(); ++i)
    if (path.rfind(kLayers[i] + "/", 0) == 0) return static_cast<int>(i);
  return -1;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folders a folder's CMakeLists.txt links (every emberlyn_<folder> it names but its own),
// comments left out.
std::set<int> DeclaredLinks(const fs::path& root, int own) {
  std::set<int> links;
  std::istringstream in(ReadAll(root / kLayers[own] / "CMakeLists.txt"));
  const std::regex target(R"(\bemberlyn_([a-z]+)\b)");
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    for (std::sregex_iterator it(line.begin(), line.end(), target), end; it != end; ++it) {
      for (size_t i = 0; i < kLayers.size(); ++i)
        if ((*it)[1].str() == kLayers[i] && static_cast<int>(i) != own) links.insert(static_cast<int>(i));
    }
  }
  return links;
}

// An include as the file below the source root it names: quoted ones next to the including file
// first, then from the root; angle ones from the root. External headers give "".
std::string ResolveInclude(const fs::path& root, const fs::path& file, const std::string& name, bool quoted) {
  if (quoted) {
    fs::path beside = (file.parent_path() / name).lexically_normal();
    if (fs::exists(beside)) return beside.lexically_relative(root).generic_string();
  }
  fs::path fromRoot = (root / name).lexically_normal();
  if (fs::exists(fromRoot)) return fromRoot.lexically_relative(root).generic_string();
  return {};
}

// Every fault of the include graph against the layer order and the declared link graph, one line each.
std::vector<std::string> CheckLayering(const fs::path& root) {
  std::vector<std::string> faults;
  const std::regex include(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
  for (size_t own = 0; own < kLayers.size(); ++own) {
    const fs::path dir = root / kLayers[own];
    if (!fs::exists(dir)) continue;
    const std::set<int> links = DeclaredLinks(root, static_cast<int>(own));
    std::set<int> used;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string rel = entry.path().lexically_relative(root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      int lineNo = 0;
      while (std::getline(in, line)) {
        ++lineNo;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = ResolveInclude(root, entry.path(), m[2].str(), m[1].str() == "\"");
        const int layer = target.empty() ? -1 : LayerOf(target);
        if (layer < 0 || layer == static_cast<int>(own)) continue;
        used.insert(layer);
        const std::string where = rel + ":" + std::to_string(lineNo) + " includes " + target;
        if (layer > static_cast<int>(own))
          faults.push_back(where + ", a folder above " + kLayers[own]);
        else if (!links.count(layer))
          faults.push_back(where + " but " + kLayers[own] + "/CMakeLists.txt does not link emberlyn_" + kLayers[layer]);
      }
    }
    for (int link : links)
      if (!used.count(link))
        faults.push_back(kLayers[own] + "/CMakeLists.txt links emberlyn_" + kLayers[link] + " but no file of " +
                         kLayers[own] + " includes it");
  }
  return faults;
}

std::string Lines(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& u : v) s += u + "\n";
  return s;
}

TEST(Layering, FoldersIncludeOnlyFoldersBelowThemThatTheyLink) {
  const auto faults = CheckLayering(EMBERLYN_SOURCE_DIR);
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

// A small tree of two folders shows that no spelling of an include slips past the check.
TEST(Layering, EverySpellingOfAnUpwardOrUnlinkedIncludeIsFound) {
  struct Case {
    const char* include;  // as written in engine/core/Thing.h
    const char* expect;   // a part of the one fault it must give
  };
  const Case cases[] = {
      {"#include \"app/AppConst.h\"", "engine/core/Thing.h:1 includes app/AppConst.h, a folder above engine"},
      {"#include <app/AppConst.h>", "includes app/AppConst.h, a folder above engine"},
      {"#include \"../../app/AppConst.h\"", "includes app/AppConst.h, a folder above engine"},
      {"  #  include \"../Other.h\"", ""},  // its own folder: no fault
  };
  for (const Case& c : cases) {
    emberlyn::testing::TempDir tmp;
    const fs::path root = tmp.path();
    fs::create_directories(root / "engine/core");
    fs::create_directories(root / "app");
    std::ofstream(root / "engine/CMakeLists.txt") << "emberlyn_folder_library(engine DEPS Threads::Threads)\n";
    std::ofstream(root / "app/CMakeLists.txt") << "emberlyn_folder_library(app DEPS emberlyn_engine)\n";
    std::ofstream(root / "app/AppConst.h") << "#include \"engine/Other.h\"\n";
    std::ofstream(root / "engine/Other.h") << "\n";
    std::ofstream(root / "engine/core/Thing.h") << c.include << "\n";
    const auto faults = CheckLayering(root);
    if (*c.expect == 0) {
      EXPECT_TRUE(faults.empty()) << c.include << "\n" << Lines(faults);
    } else {
      ASSERT_EQ(faults.size(), 1u) << c.include << "\n" << Lines(faults);
      EXPECT_NE(faults[0].find(c.expect), std::string::npos) << faults[0];
    }
  }
}

TEST(Layering, AnIncludeWithoutALinkAndALinkWithoutAnIncludeAreFound) {
  emberlyn::testing::TempDir tmp;
  const fs::path root = tmp.path();
  for (const char* d : {"engine", "containers", "app"}) fs::create_directories(root / d);
  std::ofstream(root / "engine/CMakeLists.txt") << "emberlyn_folder_library(engine)\n";
  std::ofstream(root / "engine/Core.h") << "\n";
  std::ofstream(root / "containers/CMakeLists.txt") << "# emberlyn_engine in a comment is no link\n"
                                                    << "emberlyn_folder_library(containers)\n";
  std::ofstream(root / "containers/List.h") << "#include \"engine/Core.h\"\n";
  std::ofstream(root / "app/CMakeLists.txt")
      << "emberlyn_folder_library(app DEPS emberlyn_engine emberlyn_containers)\n";
  std::ofstream(root / "app/App.h") << "#include <engine/Core.h>\n";
  const auto faults = CheckLayering(root);
  ASSERT_EQ(faults.size(), 2u) << Lines(faults);
  EXPECT_EQ(faults[0],
            "containers/List.h:1 includes engine/Core.h but containers/CMakeLists.txt does not link "
            "emberlyn_engine");
  EXPECT_EQ(faults[1], "app/CMakeLists.txt links emberlyn_containers but no file of app includes it");
}

}  // namespace
