/*
 * Packs a small source tree and reads the result back through the same classes that load content
 * at run time, so writer and readers are held to one format. The checks follow the chain a client
 * depends on: the "ver" list gives sizes and hashes, "res" repeats the file names, the manifest
 * maps script folders to bundles, and the bundles hold the assets. The inspect function and the
 * command line are then run over the same kind of output. The last test covers sources that must
 * be refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Template.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tests/support/temp_dir.h"
#include "tools/Packer.h"
#include "tools/pack_inspect.h"
#include "resources/Manifest.h"
#include "resources/Utility.h"
#include "resources/VDisk.h"
#include "resources/Versions.h"

using emberlyn::testing::ReadFile;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
using namespace emberlyn::tools;
namespace fs = std::filesystem;

namespace {

// Runs a command through the shell and returns its output with errors mixed in, so a failed check
// can print what the tool said. The exit code goes into rc.
std::string RunCommand(const std::string& cmd, int* rc) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Waits for the child to end and returns its wait status, from which the exit code still has to
  // be extracted.
  int status = pclose(p);
  *rc = WEXITSTATUS(status);
  return out;
}

// Lua/Battle holds no script of its own, only its subfolder AI does, so this tree gives two Lua
// bundles and not three. notes.txt is there to be left out.
class PackTool : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    src = dir / "src";
    WriteFile(src / "Lua/Main.lua", "function Main() end");
    WriteFile(src / "Lua/Battle/AI/brain.lua", "return {}");
    WriteFile(src / "Lua/notes.txt", "not a script");
    WriteFile(src / "Assets/Config/settings.asset.json", R"({"$type":"GameSetting","fps":30})");
    WriteFile(src / "Assets/Config/layout.objtpl.json", R"({"name":"Root","children":[{"name":"Label"}]})");
  }
  void TearDown() override { engine::Engine::Reset(); }
  TempDir dir;
  fs::path src;
};

}  // namespace

// The script root maps to plain "lua"; a subfolder is lowercased, its slashes become underscores
// and "lua_" goes in front, as in UI/Common to lua_ui_common. A script name keeps its case and
// gets ".lua" only if it is missing, so "Main.lua" does not become "Main.lua.lua.bytes".
TEST(PackRules, LuaKeysAndScriptNames) {
  EXPECT_EQ("lua", LuaBundleKey(""));
  EXPECT_EQ("lua_ui_common", LuaBundleKey("UI/Common"));
  EXPECT_EQ("lua_battle_ai", LuaBundleKey("Battle/AI"));
  EXPECT_EQ("Main.lua.bytes", LuaAssetName("Main.lua"));
  EXPECT_EQ("brain.lua.bytes", LuaAssetName("brain"));
}

TEST_F(PackTool, PackedOutputIsServableAndMatchesItsLists) {
  auto r = PackContent(src.string(), (dir / "out").string(), 12);
  ASSERT_TRUE(r.ok) << r.error;
  fs::path plat = dir / "out/AndroidRelease";
  EXPECT_EQ((plat).string(), r.platformDir);
  // Compared as exact text, so a change in key order or spacing fails too. The file lies beside
  // the platform folder, not in it.
  EXPECT_EQ(R"({"DownloadUrl":"","ForceUpdate":false,"Name":"1.0.0"})", ReadFile(dir / "out/gameversion.txt"));

  // "ver": record 0 is "res"; every other record is a file of that size and hash beside it.
  auto list = vorn::Versions::LoadVersions((plat / "ver").string(), true);
  ASSERT_TRUE(list);
  EXPECT_EQ(12, vorn::Versions::LoadVersion((plat / "ver").string()));
  // The extra record is "res" itself, which the pack result does not count as a bundle.
  ASSERT_EQ(r.bundles.size() + 1, list->size());
  EXPECT_EQ("res", (*list)[0]->name);
  // Starts at record 0 on purpose, so the length and hash of "res" are checked along with the
  // bundles.
  for (auto& f : *list) {
    std::string bytes = ReadFile(plat / f->name);
    EXPECT_EQ(static_cast<size_t>(f->len), bytes.size()) << f->name;
    EXPECT_EQ(vorn::Utility::GetCRC32Hash(bytes), f->hash) << f->name;
  }
  // "res" holds the same files in the same order.
  vorn::VDisk disk;
  ASSERT_TRUE(disk.Load((plat / "res").string()));
  ASSERT_EQ(list->size() - 1, disk.files().size());
  // The index is shifted by one because "res" does not list itself: its file 0 is record 1 of
  // "ver". The size check above keeps i + 1 within the list.
  for (size_t i = 0; i < disk.files().size(); ++i) EXPECT_EQ((*list)[i + 1]->name, disk.files()[i]->name);

  // The manifest names the Lua bundles by folder; the script is the asset "<name>.lua.bytes".
  auto mb = engine::AssetBundle::LoadFromFile((plat / "manifest.content").string());
  ASSERT_TRUE(mb);
  auto m = vorn::Manifest::FromAsset(mb->LoadAsset("Manifest.asset"));
  ASSERT_TRUE(m);
  ASSERT_EQ(2u, m->luaBundles.size());
  std::vector<std::string> luaDirs;
  // dirId and bundleId are positions in the manifest's own dirs and bundles lists. Joining both
  // names in one string checks the pairing as well as the order.
  for (auto& l : m->luaBundles) luaDirs.push_back(m->dirs[l.dirId] + " -> " + m->bundles[l.bundleId].name);
  EXPECT_EQ((std::vector<std::string>{"Assets/LuaBytes -> lua.content",
                                      "Assets/LuaBytes/Battle/AI -> lua_battle_ai.content"}),
            luaDirs);
  auto ai = engine::AssetBundle::LoadFromFile((plat / "lua_battle_ai.content").string());
  ASSERT_TRUE(ai);
  EXPECT_TRUE(ai->LoadAsset<engine::TextAsset>("brain.lua.bytes"));
  auto lua = engine::AssetBundle::LoadFromFile((plat / "lua.content").string());
  EXPECT_EQ(1u, lua->GetAllAssetNames().size());  // notes.txt is no script
  auto cfg = engine::AssetBundle::LoadFromFile((plat / "assets_config.content").string());
  ASSERT_TRUE(cfg);
  auto data = cfg->LoadAsset<engine::DataObject>("settings.asset");
  ASSERT_TRUE(data);
  // The "$type" key of the source becomes the object's type name and is taken out of the data,
  // which keeps the remaining fields such as fps.
  EXPECT_EQ("GameSetting", data->typeName());
  EXPECT_EQ(30, data->data()["fps"].get<int>());
  EXPECT_FALSE(data->data().contains("$type"));
  EXPECT_TRUE(cfg->LoadAsset<engine::Template>("layout.objtpl"));
}

TEST_F(PackTool, InspectPrintsEveryFormat) {
  auto r = PackContent(src.string(), (dir / "out").string(), 4);
  ASSERT_TRUE(r.ok) << r.error;
  fs::path plat = dir / "out/AndroidRelease";
  // One stream per file, so text printed for one format cannot satisfy a check on another.
  std::ostringstream ver, res, bundle;
  ASSERT_TRUE(InspectFile((plat / "ver").string(), ver));
  EXPECT_NE(std::string::npos, ver.str().find("version 4"));
  EXPECT_NE(std::string::npos, ver.str().find("0 res len "));
  ASSERT_TRUE(InspectFile((plat / "res").string(), res));
  EXPECT_NE(std::string::npos, res.str().find("lua.content"));
  EXPECT_EQ(std::string::npos, res.str().find("MISMATCH"));
  ASSERT_TRUE(InspectFile((plat / "manifest.content").string(), bundle));
  EXPECT_NE(std::string::npos, bundle.str().find("lua bundle 1 folder Assets/LuaBytes/Battle/AI"));
  WriteFile(dir / "junk", "junk");
  std::ostringstream junk;
  EXPECT_FALSE(InspectFile((dir / "junk").string(), junk));
}

TEST_F(PackTool, CommandLinePackThenInspect) {
  // RunCommand leaves rc alone if it cannot open the pipe, so the -1 keeps that from looking like
  // success.
  int rc = -1;
  std::string exe = EMBERLYN_EXE;
  std::string out = RunCommand(exe + " pack '" + src.string() + "' '" + (dir / "cli").string() + "' --version 9", &rc);
  ASSERT_EQ(0, rc) << out;
  out = RunCommand(exe + " inspect '" + (dir / "cli/AndroidRelease/ver").string() + "'", &rc);
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, out.find("version 9"));
  out = RunCommand(exe + " inspect '" + (dir / "cli/AndroidRelease/res").string() + "'", &rc);
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, out.find("crc ok"));
  // Wrong usage and a failed operation have different exit codes: 2 for missing arguments, 1 for a
  // file that cannot be inspected.
  RunCommand(exe + " pack", &rc);
  EXPECT_EQ(2, rc);
  RunCommand(exe + " inspect '" + (dir / "none").string() + "'", &rc);
  EXPECT_EQ(1, rc);
}

TEST_F(PackTool, RejectsCollidingLuaFoldersAndBadImages) {
  // Slashes turn into underscores and case is dropped, so UI_Common and UI/Common both ask for
  // lua_ui_common.content. The pack must fail instead of letting one folder replace the other.
  WriteFile(src / "Lua/UI_Common/a.lua", "");
  WriteFile(src / "Lua/UI/Common/b.lua", "");
  auto r = PackContent(src.string(), (dir / "o1").string(), 1);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(std::string::npos, r.error.find("lua_ui_common.content"));
  // Ends the name collision, so that the next pack can get as far as the broken image.
  fs::remove_all(src / "Lua/UI_Common");
  WriteFile(src / "Assets/Art/broken.png", "not png");
  engine::LogCapture log;
  r = PackContent(src.string(), (dir / "o2").string(), 1);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(std::string::npos, r.error.find("broken.png"));
  EXPECT_FALSE(PackContent((dir / "nothing").string(), (dir / "o3").string(), 1).ok);
}
