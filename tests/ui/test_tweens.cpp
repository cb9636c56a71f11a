// The tween family on scene objects, the button tween and the panel pop sequences.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/ui/RectTransform.h"
#include "ui/Tweens.h"

using namespace engine;
using namespace emberlyn;

namespace {

// Checks tweens against the scene objects they write to. Most tests call Sample with a chosen
// factor and read the target right away; frames are run where time, finishing or switching off
// matters. The engine is reset on both sides of a test, so objects from one do not reach the next.
class TweensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    Time::SetFrameTime(1.0f / 64);
    go = GameObject::Create("obj");
  }
  void TearDown() override { Engine::Reset(); }
  void Frames(int n) { Engine::Get().RunFrames(n); }
  GameObject* go = nullptr;
};

TEST_F(TweensTest, PositionMovesLocalOrAnchoredPosition) {
  GameObject* parent = GameObject::Create("parent");
  // The offset makes local and world space differ. Writing the world position would leave the
  // local x at -90, not 10.
  parent->localPosition = {100, 0, 0};
  go->SetParent(parent);
  auto* t = TweenPosition::Begin(go, 0.5f, {10, 20, 0});
  // Writes the end value at once, without running a frame.
  t->SetCurrentValueToEnd();
  EXPECT_EQ(go->localPosition, Vector3(10, 20, 0));

  GameObject* ui = GameObject::Create("ui");
  auto* rt = RectTransform::Of(ui);
  rt->set_anchorMin({1, 1});
  rt->set_anchorMax({1, 1});
  auto* a = ui->AddComponent<TweenPosition>();
  // Switches the target from localPosition to the anchored position of the RectTransform. That one
  // has two axes, which is why z is lost when the value is read back.
  a->ancoredPosition = true;
  a->from = {0, 0, 0};
  a->to = {-30, -40, 0};
  a->Sample(0.5f, false);
  EXPECT_EQ(rt->anchoredPosition(), Vector2(-15, -20));
  EXPECT_EQ(a->value(), Vector3(-15, -20, 0));  // z reads 0
  a->Sample(1, false);
  EXPECT_EQ(rt->anchoredPosition(), Vector2(-30, -40));
}

TEST_F(TweensTest, ZeroDurationBeginShowsTheEndAndStaysDisabled) {
  GameObject* cam = GameObject::Create("cam");
  cam->AddComponent<Camera>();
  auto* img = GameObject::Create("img")->AddComponent<Image>();
  img->type = Image::Type::Filled;
  struct Case {
    const char* name;
    UITweener* tween;
    std::function<bool()> atEnd;
  };
  // Begin already runs while this table is being built, and the lambdas read the live objects
  // later. A duration of -1 is among the cases and must act like 0.
  const Case cases[] = {
      {"position", TweenPosition::Begin(go, 0, {1, 2, 3}), [&] { return go->localPosition == Vector3(1, 2, 3); }},
      {"scale", TweenScale::Begin(go, 0, {2, 2, 2}), [&] { return go->localScale == Vector3(2, 2, 2); }},
      {"fov", TweenFOV::Begin(cam, 0, 30), [&] { return cam->GetComponent<Camera>()->fieldOfView == 30; }},
      {"ortho", TweenOrthoSize::Begin(cam, -1, 8), [&] { return cam->GetComponent<Camera>()->orthographicSize == 8; }},
      {"fill", TweenFill::Begin(img->gameObject(), 0, 0.25f), [&] { return img->fillAmount() == 0.25f; }},
      {"alphaUGUI", TweenAlphaUGUI::Begin(img->gameObject(), 0, 0.5f), [&] { return img->color.a == 0.5f; }},
  };
  for (const Case& c : cases) {
    // Stops here on null, since the tween is dereferenced below.
    ASSERT_NE(c.tween, nullptr) << c.name;
    EXPECT_TRUE(c.atEnd()) << c.name;
    EXPECT_FALSE(c.tween->enabled()) << c.name;
  }
  // The tweens are disabled, so further frames must leave the values alone.
  Frames(3);
  for (const Case& c : cases) EXPECT_TRUE(c.atEnd()) << c.name;
}

// 270 degrees and -90 degrees are the same pose. Blending the angles goes halfway to 270, which is
// 135; blending the rotations takes the shorter arc to -90 and is at -45 halfway.
TEST_F(TweensTest, RotationLongWayWithoutQuaternionShortWayWith) {
  auto* t = go->AddComponent<TweenRotation>();
  t->from = {0, 0, 0};
  t->to = {0, 270, 0};
  t->Sample(0.5f, false);
  // Euler blend passes through 135 degrees; the spherical one through -45 (= 315).
  Vector3 half = Quaternion::Euler(0, 135, 0) * Vector3::forward();
  Vector3 got = go->localRotation * Vector3::forward();
  // Compares a rotated vector rather than angles or quaternions, because one rotation can be
  // written as several Euler triples and as two quaternions of opposite sign.
  EXPECT_NEAR(Vector3::Distance(got, half), 0, 1e-4f);
  t->quaternionLerp = true;
  t->Sample(0.5f, false);
  got = go->localRotation * Vector3::forward();
  Vector3 shortWay = Quaternion::Euler(0, -45, 0) * Vector3::forward();
  EXPECT_NEAR(Vector3::Distance(got, shortWay), 0, 1e-4f);
}

TEST_F(TweensTest, ColorOnLightSwitchesItOffWhenDark) {
  auto* light = go->AddComponent<Light>();
  auto* t = go->AddComponent<TweenColor>();
  t->from = Color::white();
  t->to = Color::black();
  t->Sample(0.5f, false);
  EXPECT_TRUE(light->enabled());
  EXPECT_FLOAT_EQ(light->color.r, 0.5f);
  // Each channel is 1 - 0.997 = 0.003 here, dark enough to switch the light off. At 0.9 the sum is
  // 0.3 and the light must come back on.
  t->Sample(0.997f, false);  // r + g + b = 0.009
  EXPECT_FALSE(light->enabled());
  t->Sample(0.9f, false);
  EXPECT_TRUE(light->enabled());
  // Unclamped, a factor of 2 from white to black would give -1 in each channel.
  t->Sample(2.0f, false);  // clamped
  EXPECT_FLOAT_EQ(light->color.r, 0.0f);
}

TEST_F(TweensTest, ColorAndAlphaTargetsOfRenderers) {
  // A graphic is written before a material; a sprite renderer before a material.
  auto* mat = Material::Create(nullptr);
  auto* r = go->AddComponent<MeshRenderer>();
  // The shared material is set so that the test reads back the very object the tween writes to.
  r->set_sharedMaterial(mat);
  auto* a = go->AddComponent<TweenAlpha>();
  a->from = 1;
  a->to = 0.25f;
  a->Sample(1, false);  // the very first write already lands
  EXPECT_FLOAT_EQ(mat->color().a, 0.25f);
  EXPECT_FLOAT_EQ(a->value(), 0.25f);

  GameObject* s = GameObject::Create("sprite");
  auto* sr = s->AddComponent<SpriteRenderer>();
  // Zero duration, so the colour is on the sprite before a frame runs.
  auto* c = TweenColor::Begin(s, 0, Color::red());
  EXPECT_EQ(sr->color, Color::red());
  EXPECT_EQ(c->value(), Color::red());
  // With nothing to tint, fade or fill, reading the value must still work. It falls back to black,
  // opaque and empty.
  GameObject* none = GameObject::Create("none");
  EXPECT_EQ(none->AddComponent<TweenColor>()->value(), Color::black());
  EXPECT_FLOAT_EQ(none->AddComponent<TweenAlpha>()->value(), 1.0f);
  EXPECT_FLOAT_EQ(none->AddComponent<TweenFill>()->value(), 0.0f);
}

TEST_F(TweensTest, AlphaUGUIWithChildren) {
  auto* own = go->AddComponent<Image>();
  GameObject* child = GameObject::Create("child", go);
  auto* text = child->AddComponent<Text>();
  auto* t = go->AddComponent<TweenAlphaUGUI>();
  t->IncludeChildren = true;
  t->from = 1;
  t->to = 0;
  // From 1 to 0 at 0.75 leaves an alpha of 0.25, on the object's own image and on the child's text
  // alike.
  t->Sample(0.75f, false);
  EXPECT_FLOAT_EQ(own->color.a, 0.25f);
  EXPECT_FLOAT_EQ(text->color.a, 0.25f);
  // Without the switch only the first graphic (below the object when it has none) fades.
  GameObject* bare = GameObject::Create("bare");
  // `bare` has no graphic of its own, so the search goes on to its children and stops at the first
  // one. The second child must keep its alpha of 1.
  auto* inner = GameObject::Create("inner", bare)->AddComponent<Image>();
  auto* other = GameObject::Create("other", bare)->AddComponent<Image>();
  auto* u = bare->AddComponent<TweenAlphaUGUI>();
  u->from = 1;
  u->to = 0;
  u->Sample(1, false);
  EXPECT_FLOAT_EQ(inner->color.a, 0.0f);
  EXPECT_FLOAT_EQ(other->color.a, 1.0f);
}

TEST_F(TweensTest, VolumeFadesAndSwitchesTheSourceOff) {
  auto* src = go->AddComponent<AudioSource>();
  // Begin takes its start from the volume the source has now, so 0.5 must turn up in `from`.
  src->volume = 0.5f;
  auto* t = TweenVolume::Begin(go, 0.25f, 0);
  EXPECT_TRUE(t->enabled());  // no jump for the volume tween
  EXPECT_FLOAT_EQ(t->from, 0.5f);
  // The fade takes 16 frames; 40 leave ample room for the finish that disables the source.
  Frames(40);
  EXPECT_FLOAT_EQ(src->volume, 0.0f);
  EXPECT_FALSE(src->enabled());
  // Fading up has to enable the source and start it playing inside Begin, before the first frame,
  // or the fade would not be heard.
  auto* up = TweenVolume::Begin(go, 0.25f, 1);
  EXPECT_TRUE(src->enabled());
  EXPECT_TRUE(src->isPlaying());
  Frames(40);
  EXPECT_FALSE(up->enabled());
  EXPECT_FLOAT_EQ(src->volume, 1.0f);
}

TEST_F(TweensTest, VolumeWithoutSourceStopsWithOneError) {
  LogCapture log;
  auto* t = TweenVolume::Begin(go, 0.5f, 1);
  ASSERT_NE(t, nullptr);
  // Several frames, to show that the error is logged once and the tween then switches itself off
  // instead of repeating it.
  Frames(5);
  EXPECT_FALSE(t->enabled());
  EXPECT_FLOAT_EQ(t->value(), 0.0f);
  EXPECT_EQ(log.Count("TweenVolume needs an AudioSource to work with"), 1u);
}

TEST_F(TweensTest, TransformFollowsTargetsAndRestartsFromThePresentPose) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  a->localPosition = {0, 0, 0};
  b->localPosition = {10, 0, 0};
  b->localScale = {3, 3, 3};
  auto* t = TweenTransform::Begin(go, 0.5f, a, b);
  // Halfway between the poses: x is 5 between 0 and 10, and the scale is 2 between 1 and 3.
  t->Sample(0.5f, false);
  EXPECT_EQ(go->position(), Vector3(5, 0, 0));
  EXPECT_EQ(go->localScale, Vector3(2, 2, 2));

  // Without `from` the start is the pose when the tween (re)starts, not the first one ever seen.
  go->localPosition = {0, 0, 0};
  go->localScale = {1, 1, 1};
  t = TweenTransform::Begin(go, 0.5f, b);
  t->Sample(0.5f, false);
  EXPECT_EQ(go->position(), Vector3(5, 0, 0));
  // Moved between two Begins on the same object. The start has to be taken again: halfway from 20
  // to 10 is 15, while a remembered start of 0 would give 5.
  go->localPosition = {20, 0, 0};
  t = TweenTransform::Begin(go, 0.5f, b);
  t->Sample(0.5f, false);
  EXPECT_EQ(go->position(), Vector3(15, 0, 0));

  // Destroyed end pose: nothing happens.
  t->parentWhenFinished = true;
  Object::DestroyImmediate(b);
  // A finishing sample would otherwise move the object to the end pose and, with
  // parentWhenFinished set, attach it to the target. With the target gone, both must be skipped.
  t->Sample(1, true);
  EXPECT_EQ(go->position(), Vector3(15, 0, 0));
  EXPECT_EQ(go->parent(), nullptr);
}

TEST_F(TweensTest, ButtonSnapsBackOnEnableAndReplaysOnPress) {
  auto* s = go->AddComponent<TweenScale>();
  s->from = {0, 0, 0};
  s->to = {1, 1, 1};
  auto* a = go->AddComponent<TweenAlphaUGUI>();
  go->AddComponent<Image>();
  a->from = 0;
  a->to = 1;
  // 80 frames are 1.25 s, the same span that brings the scale to its end in the replay below.
  Frames(80);
  // Adding the button collects the tweens already on the object, puts them back to their start and
  // disables them, so it has to be added after them.
  auto* button = go->AddComponent<TweenButton>();
  ASSERT_EQ(button->Tweens.size(), 2u);
  EXPECT_EQ(go->localScale, Vector3(0, 0, 0));
  EXPECT_FALSE(s->enabled());
  EXPECT_FALSE(a->enabled());
  button->OnClickBtn();
  EXPECT_TRUE(s->enabled());
  Frames(80);
  EXPECT_EQ(go->localScale, Vector3(1, 1, 1));
}

TEST_F(TweensTest, PanelPopSequences) {
  int done = 0;
  auto seq = TweenUtils::TweenOpen(go, [&] { ++done; });
  ASSERT_NE(seq, nullptr);
  // The panel is at zero scale as soon as TweenOpen returns, so it does not flash at full size for
  // one frame.
  EXPECT_EQ(go->localScale, Vector3(0, 0, 0));
  // 10 frames are 0.156 s, just before the peak. Nine more make 0.297 s, by which time the
  // sequence must have settled at 1 and called back once.
  Frames(10);  // near the top of the pop (1.1 at 0.16 s)
  EXPECT_NEAR(go->localScale.x, 1.1f, 0.01f);
  Frames(9);
  EXPECT_EQ(done, 1);
  EXPECT_NEAR(go->localScale.x, 1.0f, 1e-5f);

  auto close = TweenUtils::TweenClose(go, nullptr, true);  // no callback: completes silently
  ASSERT_NE(close, nullptr);
  Frames(12);
  EXPECT_FALSE(close->IsActive());
  EXPECT_NEAR(go->localScale.x, 1.0f, 1e-5f);

  LogCapture log;
  // A null panel gives no sequence, and the callback is not run: `done` stays at 1.
  EXPECT_EQ(TweenUtils::TweenClose(nullptr, [&] { ++done; }), nullptr);
  EXPECT_EQ(TweenUtils::TweenOpen(nullptr, [&] { ++done; }), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "[CommonUtils] TweenClose 参数 transform 不能为空！"));
  EXPECT_EQ(done, 1);
}

}  // namespace
