// Canvas floating texts over fixed frames (1/64 s of real time each): values, merging, the cap,
// life time and stacking; the world-position, template-text and template-image views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "ui/FloatingTexts.h"
#include "ui/Tweens.h"

using namespace engine;
using namespace emberlyn;

namespace {

// Builds a stretched canvas with one HUDText for each test. Time moves only when a test calls
// Seconds.
class FloatingTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    // 1/64 is a power of two and exact in binary, so adding up frame times brings no rounding
    // error.
    Time::SetFrameTime(1.0f / 64);
    canvas = GameObject::Create("Canvas");
    RectTransform::Of(canvas)->Stretch();
    canvas->AddComponent<Canvas>();
    GameObject* g = GameObject::Create("Hud", canvas);
    hud = g->AddComponent<HUDText>();
  }
  void TearDown() override { Engine::Reset(); }
  // Rounds to the nearest whole frame: 0.9 s is 57.6 and runs 58 frames, 0.02 s is 1.28 and runs
  // one.
  void Seconds(float s) { Engine::Get().RunFrames(static_cast<int>(s * 64 + 0.5f)); }
  std::vector<std::string> Shown(const FloatingHudBase& h) const {
    std::vector<std::string> out;
    // Entries without a label, such as images, appear as a question mark.
    for (auto& e : h.entries()) out.push_back(e->label ? e->label->text() : "?");
    return out;
  }
  GameObject* canvas = nullptr;
  HUDText* hud = nullptr;
};

TEST_F(FloatingTextTest, ValuesAndTheirTexts) {
  struct Case {
    const char* name;
    HudValue value;
    const char* shown;  // null: nothing added
  };
  // A zero number adds nothing, but the text "0" does, and an empty value adds an entry with an
  // empty text. Floats round halves to the even number, 2.5 to 2 and 3.5 to 4. A double is treated
  // as text and so keeps its fraction and has no plus sign.
  const Case cases[] = {
      {"float 0", 0.0f, nullptr},        {"int 0", int32_t(0), nullptr}, {"text 0", std::string("0"), "0"},
      {"int 25", int32_t(25), "+25"},    {"float 2.5", 2.5f, "+2"},      {"float 3.5", 3.5f, "+4"},
      {"float -2.5", -2.5f, "-2"},       {"int -7", int32_t(-7), "-7"},  {"double 2.5 is a text", 2.5, "2.5"},
      {"nothing", std::monostate{}, ""},
  };
  for (const Case& c : cases) {
    // The framework has already called SetUp once; calling it again gives each case a new HUDText,
    // so that numbers such as 25 and 2.5 cannot merge. TearDown also runs once more after the
    // loop, so both must bear being repeated.
    SetUp();
    hud->Add(c.value, Color::red(), 0);
    if (!c.shown) {
      EXPECT_FALSE(hud->isVisible()) << c.name;
    } else {
      ASSERT_EQ(hud->entries().size(), 1u) << c.name;
      EXPECT_EQ(hud->entries()[0]->label->text(), c.shown) << c.name;
      // No frame has run yet, and the colour given keeps its red while its opacity starts at 0.
      EXPECT_EQ(hud->entries()[0]->label->color, (Color{1, 0, 0, 0})) << c.name;  // opacity from the curve
    }
    TearDown();
  }
}

TEST_F(FloatingTextTest, NumbersOfOneSignMergeWithinASecond) {
  hud->Add(int32_t(5), Color::white(), 0);
  hud->Add(int32_t(3), Color::white(), 0);
  EXPECT_EQ(Shown(*hud), std::vector<std::string>{"+8"});
  // The other sign opens a second entry, and the float -3 then joins the integer -5: merging looks
  // at the sign, not at the number type.
  hud->Add(int32_t(-5), Color::white(), 0);
  hud->Add(-3.0f, Color::white(), 0);
  EXPECT_EQ(hud->entries().size(), 2u);
  Seconds(1.5f);
  hud->Add(int32_t(1), Color::white(), 0);  // the others are 1.5 s old
  EXPECT_EQ(hud->entries().size(), 3u);
  // Texts never merge, even with the same content.
  hud->Add(std::string("Miss"), Color::white(), 0);
  hud->Add(std::string("Miss"), Color::white(), 0);
  EXPECT_EQ(hud->entries().size(), 5u);
}

// Merging does not renew the time stamp. The second number comes at 0.9 s and joins the first; the
// third comes at 1.8 s, only 0.9 s after the merge but too late for the stamp, and starts its own
// entry.
TEST_F(FloatingTextTest, MergedEntryKeepsItsFirstStamp) {
  hud->Add(int32_t(1), Color::white(), 2);
  Seconds(0.9f);
  hud->Add(int32_t(1), Color::white(), 2);
  Seconds(0.9f);
  hud->Add(int32_t(1), Color::white(), 2);
  std::vector<std::string> shown = Shown(*hud);
  // Sorted because the order of the entries is not what is tested here.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"+1", "+2"}));
}

TEST_F(FloatingTextTest, CapReturnsTheEntryThatMovesLast) {
  for (int i = 0; i < 5; ++i) hud->Add(std::string("t") + std::to_string(i), Color::white(), 1);
  // Five entries fill the default cap. The sixth was added last with the same delay, so it would
  // move last and is the one given back at once.
  hud->Add(std::string("sixth"), Color::white(), 1);
  EXPECT_EQ(hud->entries().size(), 5u);
  for (auto& s : Shown(*hud)) EXPECT_NE(s, "sixth");
  // Lowering the cap removes one entry per later addition.
  hud->maxTextCount = 2;
  hud->Add(std::string("a"), Color::white(), 0);  // moves first: kept; the last in order goes
  // One entry came and one went, so the count stays at 5 although the cap is now 2.
  EXPECT_EQ(hud->entries().size(), 5u);
  hud->Add(std::string("b"), Color::white(), 0);
  EXPECT_EQ(hud->entries().size(), 5u);
  // Entries are reused, not destroyed. The sixth text needed one more while five were live; every
  // later addition takes the one that was just given back.
  EXPECT_EQ(hud->pooledCount() + hud->entries().size(), 6u);  // five made in advance, one more
}

TEST_F(FloatingTextTest, LifeOfAnEntryWithTheDefaultCurves) {
  hud->Add(int32_t(9), Color::white(), 0);
  // The raw pointer is still used at the end of the test, after the entry has left the list; the
  // pool keeps the object alive.
  HudEntry* e = hud->entries()[0].get();
  Seconds(0.125f);
  EXPECT_NEAR(e->labelTrans->localScale.y, 0.5f, 0.05f);  // scale(0.125) = 0.5
  Seconds(0.25f);
  EXPECT_FLOAT_EQ(e->labelTrans->localScale.y, 1.0f);
  EXPECT_FLOAT_EQ(e->label->color.a, 1.0f);
  Seconds(1.625f);  // 2 s after its start: offset(2) is past half of 40, alpha(2) = 0.5
  EXPECT_NEAR(e->label->color.a, 0.5f, 0.02f);
  EXPECT_GT(e->offset, 20);
  // This is 63 frames, which brings the total to 191, one short of 3 s. The four frames after it
  // pass the end of the entry's life.
  Seconds(0.98f);
  EXPECT_TRUE(hud->isVisible());
  Seconds(0.06f);
  EXPECT_FALSE(hud->isVisible());
  // The label is switched off rather than destroyed, ready for reuse.
  EXPECT_FALSE(e->label->enabled());
}

TEST(FloatingTextCurves, DefaultCurveValues) {
  HUDText h;  // not on an object: only its curves
  EXPECT_NEAR(h.offsetCurve->Evaluate(1.5f), 20, 1e-4f);
  EXPECT_NEAR(h.alphaCurve->Evaluate(2), 0.5f, 1e-4f);
  EXPECT_NEAR(h.scaleCurve->Evaluate(0.125f), 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(h.alphaCurve->Evaluate(0.5f), 1);
  // Past its end the curve holds its last value of 40 instead of running on.
  EXPECT_FLOAT_EQ(h.offsetCurve->Evaluate(5), 40);
}

TEST_F(FloatingTextTest, StackedEntriesDoNotOverlap) {
  // The font size is also the height of a row, hence the 20 in the checks below.
  hud->fontSize = 20;
  // The third argument delays the movement, so these three start to move at 0, 0.5 and 1 s.
  hud->Add(int32_t(1), Color::white(), 0);
  hud->Add(std::string("b"), Color::white(), 0.5f);
  hud->Add(std::string("c"), Color::white(), 1);
  Seconds(0.5f);
  const auto& list = hud->entries();
  ASSERT_EQ(list.size(), 3u);
  // Sorted by movement start; the last one sits at the bottom, each next one a row (20) above it.
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->movementStart(), list[i]->movementStart());
  // At 0.5 s the last entry has not begun to move and sits at 0. The others are pushed up to make
  // room, the first to at least 40.
  EXPECT_FLOAT_EQ(list[2]->labelTrans->localPosition.y, 0);
  EXPECT_GE(list[1]->labelTrans->localPosition.y, 20);
  EXPECT_GE(list[0]->labelTrans->localPosition.y, list[1]->labelTrans->localPosition.y + 20);
}

TEST_F(FloatingTextTest, DisablingHidesAndKeepsTheLiveEntries) {
  hud->Add(int32_t(3), Color::white(), 1);
  hud->Add(std::string("x"), Color::white(), 1);
  // Hiding must take effect at once, before any frame, and must not drop the entries.
  hud->set_enabled(false);
  EXPECT_EQ(hud->entries().size(), 2u);
  for (auto& e : hud->entries()) EXPECT_FALSE(e->label->enabled());
  hud->Add(int32_t(1), Color::white(), 0);  // ignored while disabled
  EXPECT_EQ(hud->entries().size(), 2u);
  hud->set_enabled(true);
  // One frame is enough for the labels to come back.
  Seconds(0.02f);
  for (auto& e : hud->entries()) EXPECT_TRUE(e->label->enabled());
}

TEST_F(FloatingTextTest, WorldPositionTextsMergeOnlyUnderTheSameParent) {
  auto* world = GameObject::Create("World", canvas)->AddComponent<WorldPosHud>();
  GameObject* a = GameObject::Create("A", canvas);
  GameObject* b = GameObject::Create("B", canvas);
  // The two fives have different parents and stay apart; the 2 goes under A and joins its 5 to
  // make +7.
  world->Add(int32_t(5), Color::white(), 0, {10, 20, 0}, a, {0.5f, 0.5f}, {0.5f, 0.5f});
  world->Add(int32_t(5), Color::white(), 0, {30, 40, 0}, b, {0.5f, 0.5f}, {0.5f, 0.5f});
  world->Add(int32_t(2), Color::white(), 0, {10, 20, 0}, a, {0.5f, 0.5f}, {0.5f, 0.5f});
  ASSERT_EQ(world->entries().size(), 2u);
  std::vector<std::string> shown = Shown(*world);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"+5", "+7"}));
  for (auto& e : world->entries()) {
    // Each label hangs directly under the object given to Add. With no frame run there is no
    // movement yet, so it sits exactly at its start position.
    EXPECT_EQ(e->labelTrans->parent(), e->parent.get());
    EXPECT_EQ(RectTransform::Of(e->labelTrans.get())->anchoredPosition(), Vector2(e->startPos.x, e->startPos.y));
  }
}

TEST_F(FloatingTextTest, TemplateTextsReplayTweensAndRefuseUnknownNames) {
  GameObject* tpl = GameObject::Create("Crit", canvas);
  GameObject* lbl = GameObject::Create("Label", tpl);
  lbl->AddComponent<Text>();
  auto* pop = tpl->AddComponent<TweenScale>();
  pop->from = {2, 2, 2};
  pop->to = {1, 1, 1};
  GameObject* host = GameObject::Create("Effects", canvas);
  // The host is off while its template list is filled, so the view finds the list complete when it
  // is switched on.
  host->SetActive(false);
  auto* view = host->AddComponent<EffectTextHudView>();
  view->Templates.emplace_back(tpl);
  host->SetActive(true);
  // The template is only a pattern for copies and must not be seen itself.
  EXPECT_FALSE(tpl->activeSelf());

  // An unknown template name is reported by the return value and leaves nothing behind.
  EXPECT_FALSE(view->Add("x", "Nope", Color::white(), 0, {}, canvas, {0.5f, 0.5f}, {0.5f, 0.5f}));
  EXPECT_FALSE(view->isVisible());
  ASSERT_TRUE(view->AddDefault("暴击 120", Color::red(), 0, {5, 6, 0}, canvas, {0.5f, 0.5f}, {0.5f, 0.5f}));
  ASSERT_EQ(view->entries().size(), 1u);
  HudEntry* e = view->entries()[0].get();
  // AddDefault takes no name; here it uses the only template in the list.
  EXPECT_EQ(e->TemplateName, "Crit");
  EXPECT_EQ(e->label->text(), "暴击 120");
  // The entry holds the tween of its own copy, and that tween is running as soon as the text is
  // added.
  ASSERT_EQ(e->tweens.size(), 1u);
  EXPECT_TRUE(e->tweens[0]->enabled());
  // Longer than the life of an entry, so the copy is back in the pool and its object inactive.
  Seconds(4);
  EXPECT_FALSE(view->isVisible());
  EXPECT_FALSE(e->labelTrans->activeSelf());
  // The pooled copy comes back for the same template.
  ASSERT_TRUE(view->Add("again", "Crit", Color::white(), 0, {}, canvas, {0.5f, 0.5f}, {0.5f, 0.5f}));
  // The same address proves that the copy was reused and not made anew.
  EXPECT_EQ(view->entries()[0].get(), e);
  EXPECT_TRUE(e->labelTrans->activeSelf());
}

TEST_F(FloatingTextTest, TemplateImagesShowTheSprite) {
  GameObject* tpl = GameObject::Create("Icon", canvas);
  RectTransform::Of(tpl);
  auto* img = tpl->AddComponent<Image>();
  img->spriteSize = {24, 24};
  GameObject* host = GameObject::Create("Images", canvas);
  host->SetActive(false);
  auto* view = host->AddComponent<EffectImageHudView>();
  view->ImageHudTemplate = tpl;
  // With the curves off, the image should neither grow nor rise, which the last two checks confirm
  // after six frames.
  view->CurveSwitch = false;
  host->SetActive(true);
  view->Add("coin", 0, {0, 0, 0}, canvas, {0.5f, 0.5f}, {0.5f, 0.5f});
  ASSERT_EQ(view->entries().size(), 1u);
  HudEntry* e = view->entries()[0].get();
  EXPECT_EQ(e->image->sprite, "coin");
  Seconds(0.1f);
  EXPECT_FLOAT_EQ(e->labelTrans->localScale.x, 1.0f);  // curves switched off: full size at once
  EXPECT_FLOAT_EQ(e->offset, 0);
}

}  // namespace
