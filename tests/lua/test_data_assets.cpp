// Data objects packed from *.asset.json read from Lua as tables of their fields.
#include <gtest/gtest.h>

#include "tests/lua/host_fixture.h"

namespace {

using emberlyn::testing::LuaHost;
using emberlyn::testing::WriteFile;

TEST_F(LuaHost, DataObjectsReadAsTablesOfTheirFields) {
  // The "$type" entry comes back as typeName and the other entries as the data table. The null
  // entry reads as nil, just like a missing key.
  WriteFile(dir / "src/Assets/Data/hero.asset.json",
            R"({"$type": "game.HeroData", "name": "艾琳", "level": 7, "rate": 0.5, "tags": ["a", "b"],
                "stats": {"hp": 120, "alive": true}, "none": null})");
  // Each read of a.data builds a table of its own, so setting d.level to 99 leaves the asset at 7.
  // Bytes that are no data object give nil data and an empty typeName. A failing assert ends Main
  // before OK is set.
  Pack({{"Main.lua", R"(
    function Main()
      local req = vorn.Assets.LoadAsset("Assets/Data/hero.asset", "data")
      local a = req.asset
      TYPE = a.typeName
      local d = a.data
      assert(d.name == "艾琳" and d.level == 7 and d.rate == 0.5)
      assert(#d.tags == 2 and d.tags[2] == "b")
      assert(d.stats.hp == 120 and d.stats.alive == true and d.none == nil)
      d.level = 99
      assert(a.data.level == 7)  -- a copy
      local text = vorn.Assets.LoadAsset("Assets/Data/readme.txt", "bytes").asset
      assert(text.data == nil and text.typeName == "")
      OK = true
    end)"}});
  Start();
  eng().Frame();
  EXPECT_TRUE(Global<bool>("OK")) << log.lines(engine::LogType::Error).size();
  EXPECT_EQ("game.HeroData", Global<std::string>("TYPE"));
}

}  // namespace

namespace {

// Shared requests of a derived kind are accepted where the shared base request is expected.
TEST_F(LuaHost, BundleAndSceneRequestsPassWhereAnAssetRequestIsExpected) {
  // The subject is whether the arguments are accepted: a refused type raises an error and OK stays
  // unset. The scene does not have to load, so a nil request is skipped.
  Pack({{"Main.lua", R"(
    function Main()
      local go = GameObject.Create("holder")
      local counter = vorn.RefCounter.AddComponent(go)
      local bundle = vorn.Assets.LoadBundle("assets_data.content")
      counter:SetAsset(bundle)
      vorn.Assets.UnloadAsset(bundle)
      local scene = vorn.Assets.LoadSceneAsync("Assets/Scenes/none.scene", true)
      if scene then vorn.Assets.UnloadAsset(scene) end
      OK = true
    end)"}});
  Start();
  eng().Frame();
  // The lambda runs only when the expectation fails, and then shows the last logged error.
  EXPECT_TRUE(Global<bool>("OK")) << [&] {
    auto l = log.lines(engine::LogType::Error);
    return l.empty() ? std::string() : l.back();
  }();
}

}  // namespace
