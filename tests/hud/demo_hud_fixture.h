#pragma once
// The demo's content packed by the packer and served through the asset registry, as the player
// loads it: for tests that draw the HUD from the demo's settings, atlases and font.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "atlas/CAtlasMng.h"
#include "engine/core/Engine.h"
#include "tests/hud/hud_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/Packer.h"
#include "resources/Assets.h"

namespace emberlyn::testing {

inline constexpr const char* kDemoHudFontPath = "Assets/ArtAssets/HudAssets/Font/HudFont.objtpl";
inline constexpr const char* kDemoHudSettingPath = "Assets/ArtAssets/HudAssets/Setting/HudSetting.objtpl";

class DemoHudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    auto r = tools::PackContent(std::string(EMBERLYN_SOURCE_DIR) + "/demo", (dir.path() / "out").string(), 1);
    ASSERT_TRUE(r.ok) << r.error;
    vorn::Assets::runtimeMode = true;
    vorn::Assets::basePath = r.platformDir + "/";
    vorn::Assets::updatePath = (dir.path() / "update").string() + "/";
    std::filesystem::create_directories(dir.path() / "update");
    auto manifest = vorn::Assets::Initialize();
    ASSERT_TRUE(manifest);
    ASSERT_TRUE(RunUntil([&] { return manifest->isDone(); }));
    ASSERT_EQ(manifest->error(), "");
  }
  void TearDown() override {
    engine::Engine::Reset();
    vorn::Assets::runtimeMode = false;
  }
  template <class F>
  bool RunUntil(F done, int maxFrames = 60) {
    for (int i = 0; i < maxFrames && !done(); ++i) engine::Engine::Get().Frame();
    return done();
  }
  // True once each of the atlases has its texture (they load when a mesh first asks for them).
  template <class Ids>
  static bool AtlasTexturesLoaded(const Ids& atlasIds) {
    CAtlasMng* mng = CAtlasMng::existing();
    if (!mng || !mng->IsCfgLoaded()) return false;
    for (int id : atlasIds) {
      UITexAtlas* a = mng->GetAtlasByID(id);
      if (!a || a->m_bLoading || !a->mainTexture() || a->mainTexture()->width() <= 1) return false;
    }
    return true;
  }
  TempDir dir;
};

}  // namespace emberlyn::testing
