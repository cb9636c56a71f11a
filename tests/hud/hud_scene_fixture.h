#pragma once
// A HUD world with a main camera (at the origin, looking along +z, 1280 x 720), one pixel atlas
// with a few sprites, and helpers to pump frames on the fixed clock.
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDTalk.h"
#include "hud/HUDTitleRender.h"
#include "tests/hud/hud_fixture.h"

namespace emberlyn::testing {

class HudSceneTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    engine::Screen::width = 1280;
    engine::Screen::height = 720;
    engine::Time::SetFrameTime(0.1f);
    AddAtlas("icons", 64, 64);
    AddSprite("dot", "icons", engine::Rect(0, 0, 8, 8));
    AddSprite("wide", "icons", engine::Rect(8, 0, 20, 10));
    AddSprite("tall", "icons", engine::Rect(28, 0, 20, 30));
    AddSprite("bk", "icons", engine::Rect(0, 32, 30, 30), engine::Rect(10, 42, 10, 10));
    CommitAtlases();
    camGo = engine::GameObject::Create("Main Camera");
    camGo->tag = engine::Camera::kMainCameraTag;
    cam = camGo->AddComponent<engine::Camera>();
    HUDMesh::OnEnterGame();
    ASSERT_EQ(HUDMesh::GetHUDMainCamera(), cam);
  }
  void TearDown() override {
    engine::Time::SetFrameTime(1.0f / 60.0f);
    HudTest::TearDown();
  }

  engine::GameObject* Actor(const std::string& name, engine::Vector3 pos) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->set_position(pos);
    return go;
  }
  // A title with one icon row over the object.
  int32_t IconTitle(engine::GameObject* go, bool main = false, const std::string& icon = "dot") {
    HUDTitleRender& r = HUDTitleRender::Instance();
    const int32_t id = r.RegisterTitle(go, 0, main);
    HUDTitleInfo* t = r.GetTitle(id);
    HudTitleAttribute a;
    a.AlignType = HUDAlignType::align_center;
    t->BeginTitle();
    t->PushIcon(icon, a);
    t->EndTitle();
    return id;
  }
  void Frames(int n) { eng().RunFrames(n); }
  // Runs frames until the clock passes t.
  void RunUntilTime(float t) {
    while (engine::Time::time() <= t) eng().Frame();
  }

  engine::GameObject* camGo = nullptr;
  engine::Camera* cam = nullptr;
};

}  // namespace emberlyn::testing
