// Golden images of sprites drawn from the demo's atlases through the atlas manager's textures: the
// HUD way (Unlit/HUDSprite with the alpha companion) and through an atlas's own material.
// Regenerate after an intended change: EMBERLYN_UPDATE_GOLDEN=1 ctest --test-dir build -R '[Gg]olden'
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "atlas_fixture.h"
#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/Mesh.h"
#include "tests/support/golden.h"
#include "tools/AtlasSource.h"

using namespace emberlyn;
using namespace engine;

namespace {

const std::string kDemoAtlas = std::string(EMBERLYN_SOURCE_DIR) + "/demo/Assets/ArtAssets/HudAssets/Texture/Atlas/";

std::vector<uint8_t> ReadBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixel rectangle (y from the top of the image) to texture coordinates (v up).
Rect TexRect(const UISpriteInfo& s, const UITexAtlas& a) {
  const float w = static_cast<float>(a.texWidth()), h = static_cast<float>(a.texHeight());
  return Rect::MinMaxRect(s.outer.xMin() / w, 1 - s.outer.yMax() / h, s.outer.xMax() / w, 1 - s.outer.yMin() / h);
}

class AtlasGolden : public atlastest::AtlasTest {
 protected:
  void SetUp() override {
    AtlasTest::SetUp();
    Screen::width = 160;
    Screen::height = 72;
    auto src = nlohmann::json::parse(ReadBytes(kDemoAtlas + "assets_all.atlas.json"));
    std::vector<uint8_t> cfg;
    std::string why;
    ASSERT_TRUE(tools::AtlasSourceToBytes(src, kDemoAtlas, cfg, why)) << why;
    PutConfig(cfg);
    for (const char* name : {"hud_main", "hud_main_alpha", "hud_icons"}) {
      auto t = Texture2D::FromPNG(ReadBytes(kDemoAtlas + name + ".png"));
      ASSERT_TRUE(t) << name;
      assets[std::string("Assets/ArtAssets/HudAssets/Texture/Atlas/") + name + ".png"] = t;
    }
    auto* go = GameObject::Create("Main Camera");
    go->tag = Camera::kMainCameraTag;
    camera = go->AddComponent<Camera>();
    camera->backgroundColor = {0.12f, 0.14f, 0.22f, 1};
  }

  // Adds one sprite as a HUD quad: pixel offsets from the anchor (the screen centre) in a y-up frame.
  void AddHudSprite(std::vector<Vector3>& v, std::vector<Vector2>& uv, std::vector<Vector2>& uv2, std::vector<int>& tri,
                    const std::string& name, float x, float y, float w = -1, float h = -1) {
    CAtlasMng* m = CAtlasMng::instance();
    UISpriteInfo* s = m->GetSprite(name);
    ASSERT_TRUE(s) << name;
    UITexAtlas* a = m->GetAtlasByID(s->m_nAtlasID);
    ASSERT_TRUE(a) << name;
    if (w < 0) w = s->outer.width;
    if (h < 0) h = s->outer.height;
    const Rect t = TexRect(*s, *a);
    const int base = static_cast<int>(v.size());
    const Vector3 anchor = camera->ScreenToWorldPoint({Screen::width / 2.0f, Screen::height / 2.0f, 10});
    for (int i = 0; i < 4; ++i) v.push_back(anchor);
    // right-lower, right-upper, left-upper, left-lower
    uv.insert(uv.end(), {{t.xMax(), t.yMin()}, {t.xMax(), t.yMax()}, {t.xMin(), t.yMax()}, {t.xMin(), t.yMin()}});
    uv2.insert(uv2.end(), {{x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
    tri.insert(tri.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
  }

  Camera* camera = nullptr;
};

}  // namespace

TEST_F(AtlasGolden, HudSpritesFromTheMainAtlasWithItsAlphaCompanion) {
  CAtlasMng* m = ReadyManager();
  const int32_t atlasId = m->AtlasNameToID("hud_main");
  ASSERT_NE(atlasId, 0);
  UITexAtlas* atlas = m->GetAtlasByID(atlasId);

  // The HUD's own material takes the atlas's textures, as a HUD mesh does when its atlas loads.
  Material* hud = Material::Create(Shader::Find("Unlit/HUDSprite"), "hud atlas mesh");
  hud->EnableKeyword("MAIN_ALPHA_ON");
  hud->SetFloat("_ReverseY", 1);
  auto apply = [&] {
    hud->set_mainTexture(atlas->mainTexture());
    hud->SetTexture("_MainAlpha", atlas->MainAlphaTexture());
  };
  m->QueryAtlasByID(atlasId, apply);
  apply();  // the placeholder, at once

  std::vector<Vector3> v;
  std::vector<Vector2> uv, uv2;
  std::vector<int> tri;
  float x = -76;
  for (const char* d : {"num_red_-", "num_red_1", "num_red_2", "num_red_8"}) {
    AddHudSprite(v, uv, uv2, tri, d, x, 6);
    x += 15;
  }
  x = 8;
  for (const char* d : {"num_green_+", "num_green_3", "num_green_0"}) {
    AddHudSprite(v, uv, uv2, tri, d, x, 6);
    x += 15;
  }
  AddHudSprite(v, uv, uv2, tri, "bar_bg", -32, -22);
  AddHudSprite(v, uv, uv2, tri, "bar_red", -30, -20, 40);  // two thirds full
  auto* mesh = Mesh::Create("hud atlas mesh");
  ASSERT_TRUE(mesh->SetVertices(v));
  ASSERT_TRUE(mesh->SetUVs(0, uv));
  ASSERT_TRUE(mesh->SetUVs(1, uv2));
  ASSERT_TRUE(mesh->SetColors(std::vector<Color32>(v.size(), Color32{255, 255, 255, 255})));
  ASSERT_TRUE(mesh->SetTriangles(tri));
  auto* cb = CommandBuffer::Create("hud");
  cb->DrawMesh(mesh, Matrix4x4::identity(), hud);
  camera->AddCommandBuffer(CameraEvent::AfterImageEffects, cb);

  // With the placeholder nothing shows: the frame is the background.
  Graphics::RenderNow();
  const FrameImage& before = *Graphics::lastFrame();
  const Color32 bg = before.GetPixel(0, 0);
  for (size_t i = 0; i < before.pixels.size(); ++i) ASSERT_EQ(before.pixels[i], bg) << "pixel " << i;

  Frames(2);  // the texture step machine applies the real textures
  ASSERT_EQ(atlas->mainTexture()->width(), 256);
  ASSERT_EQ(hud->mainTexture(), atlas->mainTexture());
  ASSERT_NE(hud->GetTexture("_MainAlpha"), hud->mainTexture()) << "the companion";
  Graphics::RenderNow();
  emberlyn::testing::ExpectMatchesGolden(*Graphics::lastFrame(), "tests/atlas/golden/hud_sprites_main_alpha.png");
}

// World quads of 0.6 x 0.6 units at depth 1.6 in a row, one per sprite, through the atlas's own
// material.
void DrawRow(CAtlasMng* m, Camera* camera, UITexAtlas* atlas, const std::vector<const char*>& names) {
  auto* cb = CommandBuffer::Create("row");
  float x = -1.95f;
  for (const char* name : names) {
    UISpriteInfo* s = m->GetSprite(name);
    ASSERT_TRUE(s) << name;
    const Rect t = TexRect(*s, *atlas);
    const float aspect = s->outer.width / s->outer.height;
    auto* q = Mesh::Create(name);
    q->SetVertices(std::vector<Vector3>{{0, 0, 0}, {0, 0.6f, 0}, {0.6f * aspect, 0.6f, 0}, {0.6f * aspect, 0, 0}});
    q->SetUVs(0, std::vector<Vector2>{
                     {t.xMin(), t.yMin()}, {t.xMin(), t.yMax()}, {t.xMax(), t.yMax()}, {t.xMax(), t.yMin()}});
    q->SetTriangles(std::vector<int>{0, 1, 2, 0, 2, 3});
    cb->DrawMesh(q, Matrix4x4::TRS({x, -0.3f, 1.6f}, Quaternion::identity(), Vector3::one()), atlas->m_material.get());
    x += 0.6f * aspect + 0.05f;
  }
  camera->AddCommandBuffer(CameraEvent::AfterScene, cb);
}

TEST_F(AtlasGolden, MainAtlasThroughItsMaterialTakesAlphaFromTheCompanion) {
  CAtlasMng* m = ReadyManager();
  const int32_t spriteId = m->SpriteNameToID("num_gold_5");
  m->QueryAtlasBySpriteID(spriteId, nullptr);
  Frames(2);
  UITexAtlas* atlas = m->FastGetAtlasBySpriteID(spriteId);
  ASSERT_TRUE(atlas && atlas->m_material);
  ASSERT_TRUE(atlas->m_MainAlpha);
  EXPECT_EQ(atlas->m_material->GetTexture("_MainAlpha"), atlas->m_MainAlpha.get());
  // The main image is opaque black around the digits: only the companion makes it transparent.
  EXPECT_EQ(atlas->mainTexture()->GetPixel32(255, 0).a, 255);
  DrawRow(m, camera, atlas, {"num_gold_5", "num_gold_0", "num_gold_-", "num_green_7", "bar_green"});
  Graphics::RenderNow();
  emberlyn::testing::ExpectMatchesGolden(*Graphics::lastFrame(), "tests/atlas/golden/main_atlas_material.png");
}

TEST_F(AtlasGolden, IconsThroughTheAtlasMaterial) {
  CAtlasMng* m = ReadyManager();
  const int32_t spriteId = m->SpriteNameToID("icon_pk");
  m->QueryAtlasBySpriteID(spriteId, nullptr);
  Frames(2);
  UITexAtlas* atlas = m->FastGetAtlasBySpriteID(spriteId);
  ASSERT_TRUE(atlas && atlas->m_material);
  ASSERT_EQ(atlas->mainTexture()->width(), 128);
  // World quads of 0.6 x 0.6 units at depth 1.6, one per icon, each with its sprite's UVs.
  auto* cb = CommandBuffer::Create("icons");
  float x = -1.95f;
  for (const char* name : {"icon_team", "icon_pk", "icon_mission", "icon_star", "talk_bk", "head_crit"}) {
    UISpriteInfo* s = m->GetSprite(name);
    ASSERT_TRUE(s) << name;
    const Rect t = TexRect(*s, *atlas);
    auto* q = Mesh::Create(name);
    q->SetVertices(std::vector<Vector3>{{0, 0, 0}, {0, 0.6f, 0}, {0.6f, 0.6f, 0}, {0.6f, 0, 0}});
    q->SetUVs(0, std::vector<Vector2>{
                     {t.xMin(), t.yMin()}, {t.xMin(), t.yMax()}, {t.xMax(), t.yMax()}, {t.xMax(), t.yMin()}});
    q->SetTriangles(std::vector<int>{0, 1, 2, 0, 2, 3});
    cb->DrawMesh(q, Matrix4x4::TRS({x, -0.3f, 1.6f}, Quaternion::identity(), Vector3::one()), atlas->m_material.get());
    x += 0.65f;
  }
  camera->AddCommandBuffer(CameraEvent::AfterScene, cb);
  Graphics::RenderNow();
  emberlyn::testing::ExpectMatchesGolden(*Graphics::lastFrame(), "tests/atlas/golden/icons_atlas_material.png");
}
