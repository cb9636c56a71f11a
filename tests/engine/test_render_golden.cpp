// Golden images of what the rasteriser draws: a quad from each HUD shader and a cube seen by the
// main camera. Regenerate after an intended change: EMBERLYN_UPDATE_GOLDEN=1 ctest --test-dir build -R '[Gg]olden'
#include <cmath>
#include <ostream>
#include <string>

#include "engine/render/MeshRenderer.h"
#include "tests/engine/render_fixture.h"
#include "tests/support/golden.h"

namespace enginetest {
namespace {
using namespace engine;

// 8 x 8: red, green, blue and white quadrants (upper-left, upper-right, lower-left, lower-right),
// alpha 255 except a transparent one-pixel frame.
Texture2D* QuadrantTexture() {
  auto* t = Texture2D::Create(8, 8, "quadrants");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool top = y >= 4, right = x >= 4;
      Color32 c = top ? (right ? Color32{0, 200, 0, 255} : Color32{220, 0, 0, 255})
                      : (right ? Color32{255, 255, 255, 255} : Color32{0, 0, 230, 255});
      if (x == 0 || y == 0 || x == 7 || y == 7) c.a = 0;
      t->SetPixel32(x, y, c);
    }
  t->Apply();
  return t;
}

// 8 x 8 alpha companion: the red channel rises from 0 on the left to 255 on the right.
Texture2D* RampCompanion() {
  auto* t = Texture2D::Create(8, 8, "quadrants_alpha");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) t->SetPixel32(x, y, {static_cast<uint8_t>(x * 255 / 7), 0, 0, 255});
  return t;
}

// 8 x 8 glyph coverage: a white ring in the alpha channel (the colour channels are black so that
// a shader that used them would show it).
Texture2D* RingGlyph() {
  auto* t = Texture2D::Create(8, 8, "glyphs");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      float d = std::hypot(x - 3.5f, y - 3.5f);
      float cover = std::clamp(1.5f - std::fabs(d - 2.5f), 0.0f, 1.0f);
      t->SetPixel32(x, y, {0, 0, 0, Color32::FromFloat(cover)});
    }
  return t;
}

struct ShaderCase {
  const char* golden;
  const char* shader;
  bool companion;
  bool keyword;
  friend void PrintTo(const ShaderCase& c, std::ostream* os) {
    *os << c.shader << (c.companion ? " with companion" : "") << (c.keyword ? " MAIN_ALPHA_ON" : "");
  }
};

class RenderGolden : public RenderTest, public ::testing::WithParamInterface<ShaderCase> {};

// One 32 x 24 quad around the screen centre, corner colours white (upper) and yellow (lower) for
// the textured shaders, four different corner colours for the solid fill.
TEST_P(RenderGolden, HudShaderQuad) {
  const ShaderCase& c = GetParam();
  Camera* cam = MakeMainCamera();
  auto* mat = Material::Create(Shader::Find(c.shader));
  ASSERT_NE(mat->shader(), nullptr) << c.shader;
  std::string shader = c.shader;
  if (shader == "Unlit/HUDFont") {
    mat->set_mainTexture(RingGlyph());
  } else {
    mat->set_mainTexture(QuadrantTexture());
    if (c.companion) mat->SetTexture("_MainAlpha", RampCompanion());
    if (c.keyword) mat->EnableKeyword("MAIN_ALPHA_ON");
  }
  mat->SetFloat("_ReverseY", 1);
  Color32 white{255, 255, 255, 255}, yellow{255, 230, 60, 255};
  std::vector<Color32> colours = {yellow, white, white, yellow};  // RU, RD, LD, LU
  if (shader == "Unlit/FillSolid")
    colours = {Color32{255, 0, 0, 255}, Color32{0, 255, 0, 255}, Color32{0, 0, 255, 255}, Color32{255, 255, 255, 128}};
  Mesh* quad = HudQuad({0, 0, 10}, Rect(-16, -12, 32, 24), colours);
  auto* cb = CommandBuffer::Create("hud");
  cb->DrawMesh(quad, Matrix4x4::identity(), mat);
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, cb);
  emberlyn::testing::ExpectMatchesGolden(Draw(), std::string("tests/engine/golden/") + c.golden + ".png");
}

INSTANTIATE_TEST_SUITE_P(Shaders, RenderGolden,
                         ::testing::Values(ShaderCase{"hud_sprite", "Unlit/HUDSprite", false, false},
                                           ShaderCase{"hud_sprite_main_alpha", "Unlit/HUDSprite", true, true},
                                           // A companion without the keyword is not used.
                                           ShaderCase{"hud_sprite", "Unlit/HUDSprite", true, false},
                                           ShaderCase{"hud_font", "Unlit/HUDFont", false, false},
                                           ShaderCase{"fill_solid", "Unlit/FillSolid", false, false}),
                         [](const auto& info) {
                           return std::string(info.param.golden) + "_" + std::to_string(info.index);
                         });

// The atlas material draws a world quad through the camera; its alpha comes from the companion.
TEST_F(RenderTest, GoldenAtlasMaterialWorldQuad) {
  Camera* cam = MakeMainCamera();
  auto* mat = Material::Create(Shader::Find("Unlit/Transparent Colored MainAlpha"));
  mat->set_mainTexture(QuadrantTexture());
  mat->SetTexture("_MainAlpha", RampCompanion());
  auto* quad = Mesh::Create("atlas quad");
  // 2 x 1.5 units at depth 2.5, turned 30 degrees about y (its right edge comes nearer).
  quad->SetVertices(std::vector<Vector3>{{-1, -0.75f, 0}, {-1, 0.75f, 0}, {1, 0.75f, 0}, {1, -0.75f, 0}});
  quad->SetUVs(0, std::vector<Vector2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  quad->SetTriangles(std::vector<int>{0, 1, 2, 0, 2, 3});
  auto* cb = CommandBuffer::Create();
  cb->DrawMesh(quad, Matrix4x4::TRS({0, 0, 2.5f}, Quaternion::Euler(0, 30, 0), Vector3::one()), mat);
  cam->AddCommandBuffer(CameraEvent::AfterScene, cb);
  emberlyn::testing::ExpectMatchesGolden(Draw(), "tests/engine/golden/atlas_main_alpha_quad.png");
}

// Two cubes seen by the main camera from above and to the front: the near one hides part of the far
// one (depth test), its three visible faces are shaded differently.
TEST_F(RenderTest, GoldenCubesSeenByTheMainCamera) {
  SetScreen(160, 120);
  Camera* cam = MakeMainCamera({0.15f, 0.18f, 0.25f, 1});
  cam->set_position({0, 2.2f, -4});
  cam->set_eulerAngles({25, 0, 0});
  GameObject* near = CreatePrimitive(PrimitiveType::Cube);
  near->localRotation = Quaternion::Euler(0, 35, 0);
  GameObject* far = CreatePrimitive(PrimitiveType::Cube, "Far");
  far->localPosition = {0.9f, 0.3f, 2.2f};
  far->localScale = {1.5f, 1.5f, 1.5f};
  auto* red = Material::Create(Shader::Find("Emberlyn/Lit"));
  red->set_color({0.9f, 0.3f, 0.2f, 1});
  far->GetComponent<MeshRenderer>()->set_sharedMaterial(red);
  emberlyn::testing::ExpectMatchesGolden(Draw(), "tests/engine/golden/cubes.png");
}

}  // namespace
}  // namespace enginetest
