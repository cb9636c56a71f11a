// `emberlyn pack` tells what it did and refuses what would go wrong later.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/Packer.h"
#include "resources/Versions.h"

namespace fs = std::filesystem;
using emberlyn::testing::ChildResult;
using emberlyn::testing::RunChild;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;

namespace {

// Each test gets its own temporary folder with a small source tree: scripts in Lua and Lua/Game,
// one file there that is not a script, and one text asset. The output folder is a sibling of the
// sources, because a pack whose output lies within them is refused.
class PackChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(src() / "Lua/Main.lua", "function Main() end\n");
    WriteFile(src() / "Lua/Game/Util.lua", "return {}\n");
    WriteFile(src() / "Lua/Game/notes.txt", "not a script");
    WriteFile(src() / "Assets/Texts/a.txt", "hello");
  }
  fs::path src() const { return dir.path() / "src"; }
  fs::path out() const { return dir.path() / "out"; }
  // Runs the built executable as a child process. No version is passed, so the tool has to choose
  // one itself.
  ChildResult Pack(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {EMBERLYN_EXE, "pack", src().string(), out().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunChild(args);
  }
  TempDir dir;
};

TEST_F(PackChecks, ListsWarnsAndTakesTheNextVersion) {
  ChildResult r = Pack({"-v"});
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_NE(r.Find("lua_game.content <- Lua/Game/Util.lua"), -1) << r.Text();
  EXPECT_NE(r.Find("assets_texts.content <- Assets/Texts/a.txt"), -1) << r.Text();
  EXPECT_NE(r.Find("warning: skipped Lua/Game/notes.txt: not a Lua script"), -1) << r.Text();
  EXPECT_NE(r.Find("(version 1)"), -1);
  // The second run differs from an ordinary first one by the "ver" file already in the output
  // folder, which is what moves the version from 1 to 2.
  ChildResult again = Pack();
  ASSERT_EQ(again.exitCode, 0) << again.Text();
  EXPECT_NE(again.Find("(version 2)"), -1) << again.Text();
  EXPECT_EQ(vorn::Versions::LoadVersion((out() / "AndroidRelease/ver").string()), 2);
}

TEST_F(PackChecks, BundlesNoLongerMadeAreRemoved) {
  ASSERT_EQ(Pack().exitCode, 0);
  ASSERT_TRUE(fs::exists(out() / "AndroidRelease/lua_game.content"));
  // This takes away the one script behind lua_game.content, while Lua/Main.lua stays and must keep
  // lua.content alive.
  fs::remove_all(src() / "Lua/Game");
  ChildResult r = Pack();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_FALSE(fs::exists(out() / "AndroidRelease/lua_game.content"));
  EXPECT_NE(r.Find("removed lua_game.content"), -1) << r.Text();
  EXPECT_TRUE(fs::exists(out() / "AndroidRelease/lua.content"));
}

TEST_F(PackChecks, RefusesBrokenScriptsAndOutputInsideTheSources) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string out;
    std::string text;
  };
  std::vector<Case> cases = {
      {"syntax error", [&] { WriteFile(src() / "Lua/Game/Bad.lua", "local a = 1\nlocal b = = 2\n"); }, out().string(),
       "Lua/Game/Bad.lua:2:"},
      {"output inside the sources", [] {}, (src() / "build/out").string(), "lies inside the source folder"},
      {"output is the sources", [] {}, src().string(), "lies inside the source folder"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    auto r = emberlyn::tools::PackContent(src().string(), c.out, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.text), std::string::npos) << r.error;
    // Without this the bad script would still be there for the next case, which could then fail
    // for the wrong reason. Removing a file that does not exist is no error, so the other cases
    // can pass through here too.
    fs::remove(src() / "Lua/Game/Bad.lua");
  }
  // A refused pack must not leave a created output folder behind in the sources.
  EXPECT_FALSE(fs::exists(src() / "build"));
}

}  // namespace
