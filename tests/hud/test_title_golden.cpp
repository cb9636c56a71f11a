// One head title laid out from the demo's HUD settings, atlases and font (packed by the packer and
// loaded through the asset registry, as the player does), drawn over a cube by the rasteriser
// through a command buffer on the main camera.
//
// Regenerate the golden after an intended change:
//   EMBERLYN_UPDATE_GOLDEN=1 ctest --test-dir build -R TitleGolden
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "atlas/CAtlasMng.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "hud/HUDMesh.h"
#include "hud/HUDRender.h"
#include "hud/HUDTitleInfo.h"
#include "hud/HUDTitleRender.h"
#include "hud/HudSetting.h"
#include "hud/UIAssetLoader.h"
#include "hud/UIFont.h"
#include "tests/hud/demo_hud_fixture.h"
#include "tests/hud/hud_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tools/Packer.h"
#include "resources/Assets.h"

namespace emberlyn {
namespace {

class TitleGolden : public testing::DemoHudTest {
 protected:
  void SetUp() override {
    DemoHudTest::SetUp();
    if (HasFatalFailure()) return;
    UIAssetLoader::FontTemplatePath = testing::kDemoHudFontPath;
    UIAssetLoader::SettingTemplatePath = testing::kDemoHudSettingPath;
    // The atlas configuration is read a frame after the manager is made; the settings after it,
    // so that their sprite names become ids.
    CAtlasMng* mng = CAtlasMng::instance();
    ASSERT_TRUE(RunUntil([&] { return mng->IsCfgLoaded(); }));
  }
};

// The settings as the demo's asset gives them: every title type has styles, every number kind its
// setting, and the sprite names are ids of the demo's atlases.
TEST_F(TitleGolden, DemoSettingsFromTheAsset) {
  const HudSetting& s = HudSetting::Instance();
  for (int type = 0; type < static_cast<int>(HUDTilteType::Tilte_Number); ++type) {
    ASSERT_NE(s.GetTitleSet(type), nullptr) << type;
    EXPECT_GE(s.GetTitleSet(type)->count(), 1) << type;
  }
  for (int kind = 0; kind < kHudNumberKinds; ++kind) {
    ASSERT_NE(s.GetNumberSetting(kind), nullptr) << kind;
    EXPECT_GT(s.GetNumberAttribute(kind)->AlphaCurve.length(), 0) << kind;
  }
  CAtlasMng* mng = CAtlasMng::instance();
  EXPECT_EQ(s.m_nBloodBk, mng->SpriteNameToID("bar_bg"));
  EXPECT_EQ(s.m_nBloodGreen, mng->SpriteNameToID("bar_green"));
  EXPECT_EQ(s.m_nTalkBk, mng->SpriteNameToID("talk_bk"));
  EXPECT_EQ(s.MeridianPic[7], mng->SpriteNameToID("num_gold_7"));
  for (int id : {s.m_nBloodBk, s.m_nBloodRed, s.m_nTeamFlagPic, s.m_nPKFlagPic, s.m_nNpcMissionPic, s.m_nTalkBk})
    EXPECT_NE(id, 0);
  EXPECT_EQ(s.m_nBloodWidth, 60);
  EXPECT_FLOAT_EQ(s.m_fCalbackTime, 1);
  ASSERT_TRUE(s.TalkTitle);
  EXPECT_EQ(s.TalkTitle->size(), 2u);
}

// The scale divides by the setting interpolated between near and far: a far title must come out
// smaller than a near one, and so must a far number.
TEST_F(TitleGolden, DemoSettingsDrawFarTitlesSmallerAndKeepTheNameRowReadable) {
  const HudSetting& s = HudSetting::Instance();
  const float nearTitle =
      HudDistanceScale(s.CameraNearDist, s.CameraNearDist, s.CameraFarDist, s.m_fTitleScaleMin, s.m_fTitleScaleMax);
  const float farTitle =
      HudDistanceScale(s.CameraFarDist, s.CameraNearDist, s.CameraFarDist, s.m_fTitleScaleMin, s.m_fTitleScaleMax);
  EXPECT_LT(farTitle, nearTitle);
  EXPECT_GT(farTitle, 0.4f * nearTitle) << "still readable far away";
  EXPECT_LT(
      HudDistanceScale(s.CameraFarDist, s.CameraNearDist, s.CameraFarDist, s.m_fNumberScaleMin, s.m_fNumberScaleMax),
      HudDistanceScale(s.CameraNearDist, s.CameraNearDist, s.CameraFarDist, s.m_fNumberScaleMin, s.m_fNumberScaleMax));
  // The test scene's name row: the name centred, the prestige title and the PK flag on either side
  // of it (a second centred segment would lie over the name).
  const HudTitleAttribute* name = s.GetTitleAttribute(static_cast<int>(HUDTilteType::PlayerName), 0);
  const HudTitleAttribute* prestige = s.GetTitleAttribute(static_cast<int>(HUDTilteType::PlayerPrestige), 1);
  const HudTitleAttribute* pk = s.GetTitleAttribute(static_cast<int>(HUDTilteType::PKFlag), 0);
  ASSERT_TRUE(name && prestige && pk);
  EXPECT_EQ(name->AlignType, HUDAlignType::align_center);
  EXPECT_NE(prestige->AlignType, HUDAlignType::align_center);
  EXPECT_NE(pk->AlignType, HUDAlignType::align_center);
  EXPECT_NE(pk->AlignType, prestige->AlignType);
}

TEST_F(TitleGolden, ThreeRowTitleOverACube) {
  engine::Screen::width = 200;
  engine::Screen::height = 140;
  auto* camGo = engine::GameObject::Create("Main Camera");
  camGo->tag = engine::Camera::kMainCameraTag;
  auto* cam = camGo->AddComponent<engine::Camera>();
  cam->backgroundColor = {0.2f, 0.25f, 0.3f, 1};
  engine::GameObject* cube = engine::CreatePrimitive(engine::PrimitiveType::Cube, "hero");
  cube->set_position({0, -0.9f, 4});
  cube->localRotation = engine::Quaternion::Euler(20, 30, 0);
  HUDMesh::OnEnterGame();

  const HudSetting& settings = HudSetting::Instance();
  ASSERT_NE(settings.m_nBloodRed, 0) << "the settings were read before the atlas configuration";
  ASSERT_NE(settings.GetTitleSet(static_cast<int>(HUDTilteType::PlayerName)), nullptr);

  HUDTitleInfo title;
  title.m_tf = cube;
  // Rows from the bottom up: a half-filled bar, the name with a shadow, an icon row.
  title.BeginTitle();
  title.PushBlood(HUDBloodType::Blood_Red, 0.5f);
  title.EndTitle();
  title.BeginTitle();
  title.PushTitle("勇者 Lv7", static_cast<int>(HUDTilteType::PlayerName), 0);
  title.EndTitle();
  title.BeginTitle();
  title.PushTitle("[5#icon_team][5#icon_star][5#icon_mission]", static_cast<int>(HUDTilteType::HeadIcon), 0);
  title.EndTitle();
  ASSERT_EQ(title.m_nTitleNumb, 3);
  ASSERT_EQ(title.m_nLines, 3);

  HUDRender group;
  testing::PutInMeshes(title, group);
  title.ApplyMove(true, cam->position());
  // The atlas textures load through the registry; draw once they are there.
  CAtlasMng* mng = CAtlasMng::instance();
  ASSERT_TRUE(RunUntil([&] {
    for (int id : {1, 2}) {
      UITexAtlas* a = mng->GetAtlasByID(id);
      if (!a || a->m_bLoading || !a->mainTexture() || a->mainTexture()->width() <= 1) return false;
    }
    return true;
  }));
  group.FillMesh();
  auto* cb = engine::CommandBuffer::Create("hud");
  group.RenderTo(cb);
  ASSERT_EQ(cb->draws().size(), group.drawnMeshes().size);
  cam->AddCommandBuffer(engine::CameraEvent::AfterImageEffects, cb);
  engine::Graphics::RenderNow();
  const engine::FrameImage* frame = engine::Graphics::lastFrame();
  ASSERT_NE(frame, nullptr);
  testing::ExpectMatchesGolden(*frame, "tests/hud/golden/title_three_rows.png", 2);
  title.Clear();
}

}  // namespace
}  // namespace emberlyn
