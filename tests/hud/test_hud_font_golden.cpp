// Golden image of a line of Latin and Chinese glyphs from the HUD font (the CJK font installed by
// scripts/setup.sh), drawn by the rasteriser as a HUD font mesh: each glyph quad hangs on the anchor
// and is placed by its glyph record (pen + minX ... pen + maxX, minY ... maxY on the baseline).
// Regenerate after an intended change: EMBERLYN_UPDATE_GOLDEN=1 ctest --test-dir build -R '[Gg]olden'
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/font/Font.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/Mesh.h"
#include "hud/UIFont.h"
#include "tests/support/golden.h"

using namespace emberlyn;
using namespace engine;

TEST(HudFontGolden, LatinAndChineseGlyphLine) {
  Engine::Reset();
  Screen::width = 272;
  Screen::height = 48;
  auto* camGo = GameObject::Create("Main Camera");
  camGo->tag = Camera::kMainCameraTag;
  Camera* cam = camGo->AddComponent<Camera>();
  cam->backgroundColor = {0.1f, 0.1f, 0.16f, 1};

  std::string why;
  std::unique_ptr<Font> font = Font::FromFamily("WenQuanYi Micro Hei", &why);
  ASSERT_TRUE(font) << why;
  UIFont* uf = GameObject::Create("HudFont")->AddComponent<UIFont>();
  uf->set_dynamicFont(font.get());
  uf->set_dynamicFontSize(20);

  const std::u32string text = U"Lv.7 勇者 HP 80/100 史莱姆";
  std::string utf8 = "Lv.7 勇者 HP 80/100 史莱姆";
  uf->PrepareQueryText(utf8);

  std::vector<Vector3> v;
  std::vector<Vector2> uv, uv2;
  std::vector<Color32> col;
  std::vector<int> tri;
  const Vector3 anchor = cam->ScreenToWorldPoint({0, Screen::height / 2.0f, 10});
  int pen = 6;
  const Color32 top{255, 255, 255, 255}, bottom{255, 210, 80, 255};
  for (char32_t c : text) {
    CharacterInfo ci;
    ASSERT_TRUE(uf->GetCharacterInfo(c, ci)) << static_cast<uint32_t>(c);
    if (ci.glyphWidth > 0) {
      const int base = static_cast<int>(v.size());
      for (int i = 0; i < 4; ++i) v.push_back(anchor);
      const float x0 = static_cast<float>(pen + ci.minX), x1 = static_cast<float>(pen + ci.maxX);
      const float y0 = static_cast<float>(ci.minY) - 6, y1 = static_cast<float>(ci.maxY) - 6;
      // right-lower, right-upper, left-upper, left-lower
      uv2.insert(uv2.end(), {{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
      uv.insert(uv.end(), {ci.uvBottomRight, ci.uvTopRight, ci.uvTopLeft, ci.uvBottomLeft});
      col.insert(col.end(), {bottom, top, top, bottom});
      tri.insert(tri.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
    }
    pen += ci.advance;
  }
  EXPECT_GT(pen, 180) << "the line spans most of the frame";

  Material* mat = Material::Create(Shader::Find("Unlit/HUDFont"), "hud font mesh");
  ASSERT_TRUE(uf->material());
  mat->set_mainTexture(uf->material()->mainTexture());
  mat->SetFloat("_ReverseY", 1);
  auto* mesh = Mesh::Create("hud font mesh");
  ASSERT_TRUE(mesh->SetVertices(v));
  ASSERT_TRUE(mesh->SetUVs(0, uv));
  ASSERT_TRUE(mesh->SetUVs(1, uv2));
  ASSERT_TRUE(mesh->SetColors(col));
  ASSERT_TRUE(mesh->SetTriangles(tri));
  auto* cb = CommandBuffer::Create("hud");
  cb->DrawMesh(mesh, Matrix4x4::identity(), mat);
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, cb);
  Graphics::RenderNow();
  emberlyn::testing::ExpectMatchesGolden(*Graphics::lastFrame(), "tests/hud/golden/glyph_line_latin_chinese.png");
  Engine::Reset();
}
