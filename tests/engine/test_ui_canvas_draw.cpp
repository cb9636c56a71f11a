// Canvas drawing pieces: mesh effects in component order, image fill, canvas scaler, sort order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/Graphic.h"

using namespace engine;

namespace {

// Each test starts from a reset engine and a 200 x 100 screen, so a box placed at (0, 0) under a
// stretched canvas is centred on pixel (100, 50). The pixel coordinates in the tests are worked
// out from that point.
class CanvasDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    Screen::width = 200;
    Screen::height = 100;
  }
  void TearDown() override { Engine::Reset(); }
  GameObject* Root(int order) {
    GameObject* c = GameObject::Create("Canvas");
    RectTransform::Of(c)->Stretch();
    c->AddComponent<Canvas>()->sortingOrder = order;
    return c;
  }
  GameObject* Box(GameObject* parent, Vector2 size, Vector2 pos, Color color) {
    GameObject* g = GameObject::Create("Box", parent);
    RectTransform::Of(g)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, pos);
    g->AddComponent<Image>()->color = color;
    return g;
  }
  // Renders a new frame on each call, so a property changed between two calls shows in the second
  // one without running the frame loop.
  Color32 At(int x, int y) {
    Graphics::RenderNow();
    return Graphics::lastFrame()->GetPixel(x, y);
  }
};

struct Shift : Component, IMeshModifier {
  void ModifyMesh(VertexHelper& vh) override {
    for (int i = 0; i < vh.currentVertCount(); ++i) {
      UIVertex v = vh.PopulateUIVertex(i);
      v.position.x += 10;
      vh.SetUIVertex(v, i);
    }
  }
};
struct Double : BaseMeshEffect {
  void ModifyMesh(VertexHelper& vh) override {
    for (int i = 0; i < vh.currentVertCount(); ++i) {
      UIVertex v = vh.PopulateUIVertex(i);
      v.position.x *= 2;
      vh.SetUIVertex(v, i);
    }
  }
};

TEST_F(CanvasDrawTest, MeshEffectsRunInComponentOrder) {
  GameObject* a = Box(Root(0), {20, 20}, {0, 0}, Color::white());
  a->AddComponent<Shift>();
  a->AddComponent<Double>();
  auto* img = a->GetComponent<Image>();
  img->UpdateGeometry();
  // (-10 + 10) * 2 = 0 and (10 + 10) * 2 = 40: shifted first, then doubled.
  EXPECT_FLOAT_EQ(img->canvasRenderer()->vertices()[0].position.x, 0);
  EXPECT_FLOAT_EQ(img->canvasRenderer()->vertices()[1].position.x, 40);
  // With Shift off, only the doubling is left: -10 * 2 = -20. This also shows that a rebuild
  // starts from the plain quad again and not from vertices already modified.
  a->GetComponent<Shift>()->set_enabled(false);
  img->UpdateGeometry();
  EXPECT_FLOAT_EQ(img->canvasRenderer()->vertices()[0].position.x, -20);
}

TEST_F(CanvasDrawTest, FilledImageDrawsItsFraction) {
  GameObject* bar = Box(Root(0), {100, 20}, {0, 0}, Color::red());
  auto* img = bar->GetComponent<Image>();
  img->type = Image::Type::Filled;
  img->set_fillAmount(0.25f);
  // The bar spans x 50..150: a quarter reaches 75.
  EXPECT_EQ(At(60, 50).r, 255);
  EXPECT_EQ(At(80, 50).r, 0);
  // Origin 1 fills from the right end, so the quarter now covers x 125..150: 140 is inside and 120
  // is not.
  img->fillOrigin = 1;
  EXPECT_EQ(At(140, 50).r, 255);
  EXPECT_EQ(At(120, 50).r, 0);
  img->set_fillAmount(0);
  EXPECT_EQ(At(140, 50).r, 0);
}

TEST_F(CanvasDrawTest, CanvasesDrawBySortOrderAndScale) {
  GameObject* top = Root(5);
  Box(top, {40, 40}, {0, 0}, Color::green());
  GameObject* bottom = Root(1);
  Box(bottom, {40, 40}, {0, 0}, Color::red());
  EXPECT_EQ(At(100, 50).g, 255) << "the higher sort order draws last";
  top->GetComponent<Canvas>()->sortingOrder = 0;
  EXPECT_EQ(At(100, 50).r, 255);
  top->GetComponent<Canvas>()->sortingLayerID = 1;  // a later sorting layer wins over any order
  EXPECT_EQ(At(100, 50).g, 255);
  top->GetComponent<Canvas>()->sortingLayerID = 0;

  // Reference 100 x 50 on a 200 x 100 screen: everything twice as large.
  auto* scaler = bottom->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {100, 50};
  EXPECT_FLOAT_EQ(scaler->scaleFactor(), 2);
  EXPECT_EQ(At(100 + 35, 50).r, 255);  // 40 units wide, 80 pixels on screen
  EXPECT_FLOAT_EQ(RectTransform::Of(bottom)->size().x, 100);
  scaler->matchWidthOrHeight = 1;
  scaler->referenceResolution = {400, 25};  // width says 0.5, height says 4: match height
  EXPECT_FLOAT_EQ(scaler->scaleFactor(), 4);
}

}  // namespace

namespace {

// A canvas text over a font whose glyph texture is repacked (another text asked for many new
// characters): its glyph UVs moved, so the text is marked for a new mesh, and the frame drawn
// after the growth is the frame drawn before it. A destroyed text is no longer told.
TEST_F(CanvasDrawTest, TextsFollowTheirFontsTextureRebuilds) {
  GameObject* canvas = Root(0);
  GameObject* label = GameObject::Create("Label", canvas);
  RectTransform::Of(label)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {180, 40}, {0, 0});
  auto* text = label->AddComponent<Text>();
  text->fontSize = 20;
  text->set_text("勇者天下无双 Lv7");
  Font* font = text->fontObject();
  ASSERT_NE(font, nullptr);
  Graphics::RenderNow();
  const FrameImage before = *Graphics::lastFrame();

  const int rebuilds = font->rebuildCount();
  const int dirty = text->verticesDirtyCount();
  std::u32string many;
  for (char32_t c = 0x4E00 + 300; many.size() < 400; ++c) many.push_back(c);
  font->RequestCharactersInTexture(many, 20);
  ASSERT_GT(font->rebuildCount(), rebuilds) << "the texture grew";
  EXPECT_GT(text->verticesDirtyCount(), dirty);

  Graphics::RenderNow();
  const FrameImage& after = *Graphics::lastFrame();
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  int differing = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i) {
    const Color32 a = after.pixels[i], b = before.pixels[i];
    if (std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2) ++differing;
  }
  EXPECT_EQ(differing, 0);

  Object::DestroyImmediate(label);
  many.clear();
  for (char32_t c = 0x4E00 + 1000; many.size() < 1200; ++c) many.push_back(c);
  font->RequestCharactersInTexture(many, 20);  // must not reach the destroyed text
}

}  // namespace
