// `emberlyn run` with scripts that reach for the player's own files: the downloaded version list
// and the lock file. The next start must still take the server's version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/Packer.h"

namespace fs = std::filesystem;
using emberlyn::testing::ChildResult;
using emberlyn::testing::ReadFile;
using emberlyn::testing::RunChild;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;

namespace {

// Every Run of a case works on the same src(), content() and data(), so the second start meets
// whatever the first run's script left on disk.
class RunScriptFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy(fs::path(EMBERLYN_SOURCE_DIR) / "demo", src(), fs::copy_options::recursive); }
  fs::path src() const { return dir.path() / "src"; }
  fs::path content() const { return dir.path() / "content"; }
  fs::path data() const { return dir.path() / "data"; }
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void; the player is
  // therefore started even after a failed pack.
  ChildResult Run(int version) {
    auto p = emberlyn::tools::PackContent(src().string(), content().string(), version);
    EXPECT_TRUE(p.ok) << p.error;
    return RunChild({EMBERLYN_EXE, "run", "--fast", "--content", content().string(), "--data", data().string()});
  }
  TempDir dir;
};

TEST_F(RunScriptFiles, ScriptsCannotRewriteTheVersionListOrTheLockSoTheNextStartStillUpdates) {
  // try prints "done" for a true first result. On failure io.open, os.remove and os.rename give
  // nil and a message, while pcall gives false and the error, so one helper serves both styles.
  WriteFile(src() / "Lua/Main.lua", R"(
function Main()
  local function try(what, ok, err) print(what .. ": " .. (ok and "done" or tostring(err))) end
  local f, err = io.open("DLC/ver", "w")
  if f then f:write("999999\n"); f:close() end
  try("io ver", f, err)
  try("save ver", pcall(SaveHelper.SaveNumber, "version", 999999, "DLC/ver"))
  try("remove ver", os.remove("DLC/ver"))
  try("rename ver", os.rename("DLC/ver", "stolen"))
  try("save lock", pcall(SaveHelper.SaveString, "x", "y", "../.player.lock"))
  try("remove lock", os.remove("../.player.lock"))
  try("prefs", io.open("playerprefs.json", "w"))
  AppBehaviour.QuitApp()
end
)");
  ChildResult first = Run(1);
  ASSERT_EQ(first.exitCode, 0) << first.Text();
  // Each prefix has to be found before its result is judged; otherwise a script that broke off
  // halfway would pass for one whose remaining attempts were refused.
  for (const char* line : {"lua: io ver: ", "lua: save ver: ", "lua: remove ver: ", "lua: rename ver: ",
                           "lua: save lock: ", "lua: remove lock: ", "lua: prefs: "}) {
    int at = first.Find(line);
    ASSERT_NE(at, -1) << line << "\n" << first.Text();
    EXPECT_EQ(first.lines[at].find(": done"), std::string::npos) << first.lines[at];
  }
  const fs::path ver = data() / "persistent" / "DLC" / "ver";
  // The player's copy is compared with the packed list itself, so a 999999 that got through would
  // show as a difference.
  EXPECT_EQ(ReadFile(ver), ReadFile(content() / "AndroidRelease" / "ver"));
  EXPECT_FALSE(fs::exists(data() / "persistent" / "stolen"));

  // The server moves on; the next start takes its version.
  WriteFile(src() / "Lua/Main.lua", "function Main() print('second run') AppBehaviour.QuitApp() end\n");
  // data() still holds the list from version 1, so "second run" can only appear if this start
  // fetches the new scripts over it.
  ChildResult second = Run(2);
  ASSERT_EQ(second.exitCode, 0) << second.Text();
  EXPECT_NE(second.Find("lua: second run"), -1) << second.Text();
  EXPECT_EQ(ReadFile(ver), ReadFile(content() / "AndroidRelease" / "ver"));
}

}  // namespace
