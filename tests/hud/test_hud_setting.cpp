/*
 * Checks how HUD settings travel from template fields into a HudAniSetting component, and from
 * there through InitSetting into the shared HudSetting that answers lookups by title set and
 * number kind. Bad input is expected to leave defaults in place and log an error, which the
 * fixture collects through a log listener. Lookups are tested at and beyond their limits, and
 * title styles must survive the component they came from. A last test covers the animation curve
 * that the number settings use.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/Template.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "hud/HudSetting.h"
#include "tests/engine/engine_fixture.h"

namespace emberlyn {
namespace {

using nlohmann::json;

// Collects error messages while a test runs, so a test can check how many a bad field or lookup
// produced. Other log types are ignored.
class HudSettingTest : public enginetest::EngineTest {
 protected:
  // A settings component read from template fields, as the settings asset gives them.
  HudAniSetting* Component(const engine::ComponentData& data) {
    // The component belongs to its game object, so the returned pointer is valid only until that
    // object is destroyed.
    auto* c = engine::GameObject::Create("settings")->AddComponent<HudAniSetting>();
    c->FromData(data);
    return c;
  }
  // Wraps JSON as a structured field value, the form used below for title styles and number
  // settings.
  static engine::FieldValue Data(json j) { return engine::FieldData{std::move(j)}; }
  std::vector<std::string> errors;
  void SetUp() override {
    EngineTest::SetUp();
    listener = engine::Debug::AddLogListener([this](engine::LogType t, const std::string& m) {
      if (t == engine::LogType::Error) errors.push_back(m);
    });
  }
  void TearDown() override {
    // The listener captures this fixture, so it must be removed before the fixture goes away.
    engine::Debug::RemoveLogListener(listener);
    EngineTest::TearDown();
  }
  uint64_t listener = 0;
};

// Needs a HudSetting that no InitSetting has touched. Other tests here change the same instance,
// so it must start fresh for each test.
TEST_F(HudSettingTest, DefaultsWithoutASettingsAsset) {
  const HudSetting& s = HudSetting::Instance();
  EXPECT_FLOAT_EQ(s.m_fDurationTime, 2);
  EXPECT_FLOAT_EQ(s.m_fCalbackTime, 1);
  EXPECT_TRUE(s.m_bKeep1280x720);
  EXPECT_FLOAT_EQ(s.m_fTitleScaleMin, 0.1f);
  EXPECT_FLOAT_EQ(s.m_fTitleScaleMax, 0.8f);
  EXPECT_FLOAT_EQ(s.CameraNearDist, 6.5f);
  EXPECT_FLOAT_EQ(s.CameraFarDist, 40);
  EXPECT_EQ(s.m_nTalkWidth, 300);
  EXPECT_EQ(s.m_nTalkBkOffsetY, -10);
  EXPECT_FALSE(s.HideAllTitle);
  // No title set exists, and the number table still answers every kind with the defaults.
  EXPECT_EQ(s.GetTitleSet(0), nullptr);
  ASSERT_NE(s.GetNumberAttribute(11), nullptr);
  EXPECT_EQ(s.GetNumberAttribute(11)->AlphaCurve.length(), 0);
  // The two number lookups differ for a kind without an entry: the attribute is a default one, the
  // setting is null.
  EXPECT_EQ(s.GetNumberSetting(3), nullptr);
}

TEST_F(HudSettingTest, CopiesTheComponentAndKeepsItsOwnUnreadValues) {
  engine::ComponentData d;
  d.Set("m_fDurationTime", 3.5);
  // The component holds 9 here, while HudSetting must keep its own default of 1.
  d.Set("m_fCalbackTime", 9.0);
  d.Set("m_fTitleScaleMax", 1.25);
  d.Set("m_nBloodWidth", int64_t{100});
  d.Set("m_vTalkOffset", engine::Vector2{3, 4});
  d.Set("HideAllTitle", true);
  // Set 0 gets two styles. In the second, Style 2 reads as Outline and AlignType 1 as
  // align_center.
  d.Set("PlayerTitle", Data(json::array({{{"CharGap", 1}}, {{"CharGap", 2}, {"Style", 2}, {"AlignType", 1}}})));
  // The two colours use different scales: clrShadow takes bytes from 0 to 255, clrLeftUp takes
  // floats.
  d.Set("Blood", Data({{"LineGap", 4}, {"clrShadow", {0, 0, 0, 200}}, {"clrLeftUp", {1, 0.5, 0, 1}}}));
  d.Set("TalkTitle", Data(json::array({{{"Height", 18}}})));
  HudSetting& s = HudSetting::Instance();
  s.InitSetting(*Component(d));
  EXPECT_FLOAT_EQ(s.m_fDurationTime, 3.5f);
  EXPECT_FLOAT_EQ(s.m_fCalbackTime, 1);  // not copied
  EXPECT_FLOAT_EQ(s.m_fTitleScaleMax, 1.25f);
  EXPECT_EQ(s.m_nBloodWidth, 100);
  EXPECT_FLOAT_EQ(s.m_vTalkOffset.y, 4);
  EXPECT_TRUE(s.HideAllTitle);
  ASSERT_NE(s.GetTitleSet(0), nullptr);
  EXPECT_EQ(s.GetTitleSet(0)->count(), 2);
  EXPECT_EQ(s.GetTitleAttribute(0, 1)->Style, HudTitleAttribute::Effect::Outline);
  EXPECT_EQ(s.GetTitleAttribute(0, 1)->AlignType, HUDAlignType::align_center);
  // The title type's numeric value is the index of its set.
  const HudTitleAttribute* blood = s.GetTitleAttribute(static_cast<int>(HUDTilteType::Blood), 0);
  ASSERT_NE(blood, nullptr);
  EXPECT_EQ(blood->LineGap, 4);
  EXPECT_EQ(blood->clrShadow, (engine::Color32{0, 0, 0, 200}));
  EXPECT_FLOAT_EQ(blood->clrLeftUp.g, 0.5f);
  // One-style sets exist even when the asset leaves the attribute out (all zero).
  EXPECT_EQ(s.GetTitleSet(static_cast<int>(HUDTilteType::PetName))->count(), 1);
  ASSERT_TRUE(s.TalkTitle);
  EXPECT_EQ((*s.TalkTitle)[0].Height, 18);
  // Sprite names become ids when copied; no atlas configuration here, so all are 0.
  EXPECT_EQ(s.m_nBloodRed, 0);
}

TEST_F(HudSettingTest, ColourIndexIsClampedAndAnEmptySetAnswersNone) {
  HudTitleAttribute a, b;
  a.CharGap = 1;
  b.CharGap = 2;
  HudTitleLabelSet set(std::make_shared<std::vector<HudTitleAttribute>>(std::vector<HudTitleAttribute>{a, b}));
  // In this set of two, -3 is raised to index 0 and 7 is lowered to index 1.
  EXPECT_EQ(set.GetTitle(-3)->CharGap, 1);
  EXPECT_EQ(set.GetTitle(1)->CharGap, 2);
  EXPECT_EQ(set.GetTitle(7)->CharGap, 2);
  HudTitleLabelSet empty(std::make_shared<std::vector<HudTitleAttribute>>());
  EXPECT_EQ(empty.GetTitle(0), nullptr);
  // A null list must answer like an empty one, so callers need only check the result for null.
  HudTitleLabelSet none(HudTitleAttributeList{});
  EXPECT_EQ(none.GetTitle(0), nullptr);
}

TEST_F(HudSettingTest, NumberKindsFirstEntryWinsTheMapLastEntryTheAnimationOutOfRangeRefused) {
  engine::ComponentData d;
  d.Set("NumberSettings", Data(json::array({
                              {{"NumberType", 4}, {"HeaderName", "first"}, {"AnimAttibute", {{"SpriteGap", 1}}}},
                              {{"NumberType", 4}, {"HeaderName", "second"}, {"AnimAttibute", {{"SpriteGap", 2}}}},
                              {{"NumberType", 99}, {"HeaderName", "bad"}},
                              {{"NumberType", -1}},
                              {{"NumberType", 0},
                               {"SpriteList", "+-万"},
                               {"AnimAttibute", {{"AlphaCurve", {{0, 1}, {1, 0}}}, {"ScreenAlign", true}}}},
                          })));
  HudSetting& s = HudSetting::Instance();
  s.InitSetting(*Component(d));
  ASSERT_NE(s.GetNumberSetting(4), nullptr);
  EXPECT_EQ(s.GetNumberSetting(4)->HeaderName, "first");
  // Kind 4 is listed twice. Its setting comes from the first entry, but its animation comes from
  // the second, hence the name "first" beside a gap of 2.
  EXPECT_EQ(s.GetNumberAttribute(4)->SpriteGap, 2);
  EXPECT_EQ(s.GetNumberSetting(0)->SpriteList, u"+-万");
  EXPECT_TRUE(s.GetNumberAttribute(0)->ScreenAlign);
  // The curve falls from 1 at time 0 to 0 at time 1, so halfway it gives 0.5.
  EXPECT_FLOAT_EQ(s.GetNumberAttribute(0)->AlphaCurve.Evaluate(0.5f), 0.5f);
  // Of the five entries two are refused and two share kind 4, which leaves kinds 4 and 0 in the
  // map. The attribute table keeps its full size whatever the asset lists.
  EXPECT_EQ(s.NumberSettingMap.size(), 2u);
  EXPECT_EQ(s.NumberAttibute.size(), static_cast<size_t>(kHudNumberKinds));
  EXPECT_EQ(errors.size(), 2u);  // kinds 99 and -1
  // Cleared so that the next four lookups are counted alone: each index out of range logs one
  // error.
  errors.clear();
  EXPECT_EQ(s.GetNumberAttribute(kHudNumberKinds), nullptr);
  EXPECT_EQ(s.GetNumberAttribute(-1), nullptr);
  EXPECT_EQ(s.GetTitleSet(10), nullptr);
  EXPECT_EQ(s.GetTitleSet(-1), nullptr);
  EXPECT_EQ(errors.size(), 4u);
}

TEST_F(HudSettingTest, MalformedStructuredFieldsKeepTheirDefaultsAndAreLogged) {
  engine::ComponentData d;
  d.Set("PlayerTitle", Data(json::array({{{"Style", 7}}})));  // no such effect
  d.Set("Blood", Data({{"clrShadow", {0, 0, 300, 0}}}));      // byte out of range
  d.Set("MonsterTitle", std::string("not data"));             // wrong field type
  d.Set("m_nTalkWidth", int64_t{250});
  HudAniSetting* c = Component(d);
  EXPECT_FALSE(c->PlayerTitle);
  // One bad component rejects the whole colour, so the valid zeros beside 300 are not kept on
  // their own.
  EXPECT_EQ(c->Blood.clrShadow, engine::Color32{});
  EXPECT_FALSE(c->MonsterTitle);
  EXPECT_EQ(c->m_nTalkWidth, 250);
  // One error for each of the three bad fields. The valid m_nTalkWidth is still read.
  EXPECT_EQ(errors.size(), 3u);
}

TEST_F(HudSettingTest, TitleStylesOutliveTheSettingsObject) {
  engine::ComponentData d;
  d.Set("PlayerTitle", Data(json::array({{{"CharGap", 5}}})));
  HudAniSetting* c = Component(d);
  HudSetting& s = HudSetting::Instance();
  s.InitSetting(*c);
  // Destroys the component that supplied the styles. The lookup below must still find them, so
  // HudSetting can't depend on the component's lifetime.
  engine::Object::DestroyImmediate(c->gameObject());
  EXPECT_EQ(s.GetTitleAttribute(0, 0)->CharGap, 5);
}

TEST(AnimationCurve, HermiteBetweenKeysClampedOutside) {
  engine::AnimationCurve line = engine::AnimationCurve::Linear(0, 0, 2, 4);
  EXPECT_FLOAT_EQ(line.Evaluate(-1), 0);
  EXPECT_FLOAT_EQ(line.Evaluate(1), 2);
  EXPECT_FLOAT_EQ(line.Evaluate(3), 4);
  engine::AnimationCurve flat({{0, 0, 0, 0}, {1, 1, 0, 0}});
  EXPECT_FLOAT_EQ(flat.Evaluate(0.5f), 0.5f);  // smooth step with flat tangents
  // With flat tangents the value at 0.25 is 3 * 0.0625 - 2 * 0.015625 = 0.15625, below the
  // straight line's 0.25.
  EXPECT_LT(flat.Evaluate(0.25f), 0.25f);
  // A curve without keys evaluates to 0.
  EXPECT_FLOAT_EQ(engine::AnimationCurve().Evaluate(3), 0);
}

}  // namespace
}  // namespace emberlyn
