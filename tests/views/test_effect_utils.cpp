// Renderer order inside canvases, the one-shot adjusters and the object helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/fx/Effects.h"
#include "engine/ui/Canvas.h"
#include "views/EffectUtils.h"

namespace {
using namespace emberlyn;

// The tests leave scene objects behind when they finish, so the engine is reset on both sides of
// each one and no layer setup, canvas or renderer reaches the next test.
class EffectUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
};

TEST_F(EffectUtilsTest, RenderersFollowTheCanvasOrderPlusTheirOwn) {
  // The position in this list serves as the layer id: the canvas's sortingLayerID of 1 stands for
  // "UI", the name expected on the renderer below.
  engine::SortingLayer::SetLayers({"Default", "UI"});
  auto* canvasGo = engine::GameObject::Create("Canvas");
  auto* canvas = canvasGo->AddComponent<engine::Canvas>();
  canvas->sortingOrder = 10;
  canvas->sortingLayerID = 1;
  auto* fx = engine::GameObject::Create("Fx", canvasGo);
  auto* ps = engine::GameObject::Create("Sparks", fx)->AddComponent<engine::ParticleSystemRenderer>();
  ps->sortingOrder = 2;
  auto* hidden = engine::GameObject::Create("Hidden", fx);
  auto* behind = hidden->AddComponent<engine::TrailRenderer>();
  behind->sortingOrder = -1;
  hidden->SetActive(false);  // inactive renderers are collected too
  // Added last, once the renderers have their own orders, because adding it applies the canvas at
  // once: 10 + 2 = 12 and 10 - 1 = 9 without a frame in between.
  fx->AddComponent<ParticalOrderInLayer>();
  EXPECT_EQ(ps->sortingOrder, 12);
  EXPECT_EQ(ps->sortingLayerName, "UI");
  EXPECT_EQ(behind->sortingOrder, 9);
  canvas->sortingOrder = 20;
  EXPECT_EQ(ps->sortingOrder, 12);  // applied in the next frame
  engine::Engine::Get().Frame();
  // 20 + 2 = 22 shows that the renderer's own order is remembered. Adding the canvas order to the
  // 12 already applied would give 32.
  EXPECT_EQ(ps->sortingOrder, 22);
  // From here ps must not be read again. The component still has to get past the destroyed
  // renderer to reach the trail, whose order becomes 30 - 1 = 29.
  engine::Object::DestroyImmediate(ps->gameObject());
  canvas->sortingOrder = 30;
  engine::Engine::Get().Frame();  // the destroyed one is skipped
  EXPECT_EQ(behind->sortingOrder, 29);
}

TEST_F(EffectUtilsTest, WithoutACanvasNothingChanges) {
  auto* go = engine::GameObject::Create("Fx");
  auto* r = go->AddComponent<engine::ParticleSystemRenderer>();
  r->sortingOrder = 3;
  // No ancestor carries a Canvas, so neither adding the component nor the following frame may
  // touch the order of 3.
  go->AddComponent<ParticalOrderInLayer>();
  engine::Engine::Get().Frame();
  EXPECT_EQ(r->sortingOrder, 3);
}

TEST_F(EffectUtilsTest, OneShotAdjustersActOnceInTheNextFrame) {
  auto* root = engine::GameObject::Create("Root");
  auto* a = engine::GameObject::Create("A", root)->AddComponent<engine::ParticleSystem>();
  auto* off = engine::GameObject::Create("Off", root);
  auto* b = off->AddComponent<engine::ParticleSystem>();
  off->SetActive(false);
  auto* mr = engine::GameObject::Create("M", root)->AddComponent<engine::MeshRenderer>();
  auto* delay = root->AddComponent<ParticleDelay>();
  delay->ChangeDelayTime = 0.5f;
  auto* probes = root->AddComponent<RendererSetHelper>();
  probes->LightProbeUsage = engine::LightProbeUsage::Off;
  probes->ReflectionProbeUsage = engine::ReflectionProbeUsage::Simple;
  // This frame runs with both Set flags still off, which proves that filling in the values alone
  // changes nothing.
  engine::Engine::Get().Frame();
  EXPECT_EQ(a->startDelay, 0);  // Set is off
  delay->Set = true;
  probes->Set = true;
  EXPECT_EQ(a->startDelay, 0);
  // The capture has to exist before the frames run. Three frames pass, yet a single line is
  // expected, so the work is done once and not repeated per frame.
  engine::LogCapture log;
  engine::Engine::Get().RunFrames(3);
  EXPECT_FLOAT_EQ(a->startDelay, 0.5f);
  EXPECT_EQ(b->startDelay, 0);  // inactive ones are left alone
  // The adjuster clears its own flag after acting; that is what makes it one-shot, and setting the
  // flag again is how a caller asks for another run.
  EXPECT_FALSE(delay->Set);
  EXPECT_EQ(mr->lightProbeUsage, engine::LightProbeUsage::Off);
  EXPECT_EQ(mr->reflectionProbeUsage, engine::ReflectionProbeUsage::Simple);
  EXPECT_FALSE(probes->Set);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "设置成功");
}

TEST_F(EffectUtilsTest, ScalerWidensTrailsAndCollectsParticleSystemsOnce) {
  auto* root = engine::GameObject::Create("Root");
  auto* t = engine::GameObject::Create("T", root)->AddComponent<engine::TrailRenderer>();
  t->startWidth = 2;
  t->endWidth = 0.5f;
  engine::GameObject::Create("P", root)->AddComponent<engine::ParticleSystem>();
  auto* s = root->AddComponent<ParticleScaler>();
  // Both ends of the trail are multiplied by the factor: 2 * 3 = 6 and 0.5 * 3 = 1.5.
  s->ScaleTrailRenderers(3);
  EXPECT_FLOAT_EQ(t->startWidth, 6);
  EXPECT_FLOAT_EQ(t->endWidth, 1.5f);
  s->ScaleShurikenSystems(2);
  // Q arrives after the first call has filled targets, so the second call keeps the old list and
  // the count stays 1.
  engine::GameObject::Create("Q", root)->AddComponent<engine::ParticleSystem>();
  s->ScaleShurikenSystems(2);
  EXPECT_EQ(s->targets.size(), 1u);
  EXPECT_EQ(s->prevScale, 1);
}

TEST_F(EffectUtilsTest, LayersAndFacing) {
  auto* root = engine::GameObject::Create("Root");
  auto* child = engine::GameObject::Create("C", root);
  auto* grandChild = engine::GameObject::Create("G", child);
  // The name resolves to layer 5 and must reach the grandchild, not just the direct children.
  GameObjCreater::SetLayerRecursive(root, "UI");
  EXPECT_EQ(root->layer, 5);
  EXPECT_EQ(grandChild->layer, 5);
  // An unknown name leaves the layers as they were, so the child still has 5.
  GameObjCreater::SetLayerRecursive(root, "NoSuchLayer");
  EXPECT_EQ(child->layer, 5);

  auto* from = engine::GameObject::Create("From");
  auto* to = engine::GameObject::Create("To");
  to->localPosition = engine::Vector3(10, 50, 10);  // far above: only the vertical axis turns
  // The distance counts all three axes: 10² + 50² + 10² = 2700.
  EXPECT_NEAR(VectorUtils::TransDistance(from, to), std::sqrt(2700.f), 1e-3);
  VectorUtils::LookAtNoZ(from, to);
  // With the height difference of 50 ignored, the direction is (10, 0, 10), which is a turn of 45
  // degrees about y and none about x or z.
  const engine::Vector3 e = from->localRotation.eulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-3);
  EXPECT_NEAR(e.z, 0, 1e-3);
  EXPECT_NEAR(e.y, 45, 1e-3);
  const engine::Vector3 fwd = from->localRotation * engine::Vector3(0, 0, 1);
  EXPECT_NEAR(fwd.y, 0, 1e-5);
  EXPECT_NEAR(fwd.x, fwd.z, 1e-5);
}

TEST_F(EffectUtilsTest, FontsOfActiveTextsChangeInTheNextFrame) {
  auto* root = engine::GameObject::Create("Root");
  auto* a = engine::GameObject::Create("A", root)->AddComponent<engine::Text>();
  auto* off = engine::GameObject::Create("Off", root);
  auto* b = off->AddComponent<engine::Text>();
  off->SetActive(false);
  // Kept so that the text on the inactive object can be shown to have neither a new style nor a
  // new font.
  const auto before = b->font;
  auto* f = root->AddComponent<FontSetHelper>();
  f->Style = engine::FontStyle::BoldAndItalic;
  f->Set = true;
  EXPECT_EQ(a->fontStyle, engine::FontStyle::Normal);
  engine::Engine::Get().Frame();
  EXPECT_EQ(a->fontStyle, engine::FontStyle::BoldAndItalic);
  // The helper swaps the font together with the style, using whatever ReplaceFont holds; the test
  // leaves that field at its initial value.
  EXPECT_EQ(a->font, f->ReplaceFont);
  EXPECT_EQ(b->fontStyle, engine::FontStyle::Normal);
  EXPECT_EQ(b->font, before);
  EXPECT_FALSE(f->Set);
}

TEST_F(EffectUtilsTest, CopiesGoUnderTheParentKeepingTheirLocalPlacement) {
  auto* parent = engine::GameObject::Create("Parent");
  parent->localPosition = engine::Vector3(100, 0, 0);
  auto* original = engine::GameObject::Create("Icon");
  original->localPosition = engine::Vector3(1, 2, 3);
  engine::GameObject::Create("Child", original);
  // The parent sits at x = 100, so a copy that kept its world position would have a local x of
  // -99. The expected (1, 2, 3) shows that the local position is carried over.
  auto* copy = GameObjCreater::CreateGameObjWithParent(original, parent);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), parent);
  EXPECT_EQ(copy->localPosition, engine::Vector3(1, 2, 3));
  EXPECT_EQ(copy->childCount(), 1);
  // An empty asset pointer yields a null result and not an empty object under the parent.
  EXPECT_EQ(GameObjCreater::CreateGameObjWithParent(engine::AssetPtr(), parent), nullptr);
}

}  // namespace
