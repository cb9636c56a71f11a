/*
 * Checks how the HUD font and settings templates are loaded and how the font component answers for
 * sizes, glyphs and replacement fonts. The fixture fills a map with an encoded font and two object
 * templates and serves them through the asset loader's delegate, so a load request runs from
 * UIAssetLoader through the registry to that map, where it is counted. Tests that need glyphs go
 * through LoadFont; the tests of clamping and of longer loops build bare components with no font
 * behind them. The loader's template paths are static, so a test sets the path it needs before it
 * loads.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/assets/Template.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/font/FontAsset.h"
#include "hud/UIAssetLoader.h"
#include "hud/UIFont.h"
#include "resources/Assets.h"

using namespace emberlyn;

namespace {

constexpr const char* kFontPath = "Assets/Hud/hud.font";
constexpr const char* kFontTemplate = "Assets/Hud/HudFont.objtpl";
constexpr const char* kSettingTemplate = "Assets/Hud/HudSetting.objtpl";

class HudFont : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    vorn::Assets::runtimeMode = false;
    auto font = engine::FontAsset::Decode(engine::FontAsset::EncodeFamily("WenQuanYi Micro Hei"));
    font->set_path(kFontPath);
    assets[kFontPath] = font;
    engine::TemplateNode fontNode;
    fontNode.name = "HudFont";
    engine::ComponentData c;
    c.type = "UIFont";
    c.Set("mDynamicFont", std::string(kFontPath));
    c.Set("mDynamicFontSize", int64_t{16});
    c.Set("mSpacingY", int64_t{2});
    fontNode.components.push_back(c);
    assets[kFontTemplate] = std::make_shared<engine::Template>("", fontNode);
    engine::TemplateNode settingNode;
    settingNode.name = "HudSetting";
    assets[kSettingTemplate] = std::make_shared<engine::Template>("", settingNode);
    vorn::Assets::loadDelegate = [this](const std::string& path, const engine::AssetType& type) -> engine::AssetPtr {
      // Requests are counted before the lookup, so a missing path or an asset of the wrong type
      // counts too.
      ++loads[path];
      auto it = assets.find(path);
      return it != assets.end() && type.Accepts(*it->second) ? it->second : nullptr;
    };
  }
  void TearDown() override { engine::Engine::Reset(); }
  UIFont* Bare(const char* name) { return engine::GameObject::Create(name)->AddComponent<UIFont>(); }

  std::map<std::string, engine::AssetPtr> assets;
  std::map<std::string, int> loads;
};

}  // namespace

TEST_F(HudFont, TheLoaderKeepsOneFontPerPathAndMakesItAgainOnceDestroyed) {
  UIAssetLoader::FontTemplatePath = kFontTemplate;
  UIFont* f = UIAssetLoader::LoadFont();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isDynamic());
  EXPECT_EQ(f->size(), 16);
  // Size 16 plus the template's vertical spacing of 2.
  EXPECT_EQ(f->GetFontHeight(), 18);
  EXPECT_TRUE(f->gameObject()->GetComponent<vorn::RefCounter>()) << "the instance holds its request";
  EXPECT_EQ(UIAssetLoader::LoadFont(), f);
  EXPECT_EQ(loads[kFontTemplate], 1);
  // A handle turns false once its object is destroyed, while the raw pointer f must not be
  // followed from then on.
  engine::Handle<UIFont> old(f);
  engine::Object::DestroyImmediate(f->gameObject());
  ASSERT_FALSE(old);
  engine::Handle<UIFont> again(UIAssetLoader::LoadFont());
  ASSERT_TRUE(again) << "a new instance once the old one is gone";
  EXPECT_EQ(loads[kFontTemplate], 1) << "the registry still holds the template";

  UIAssetLoader::FontTemplatePath = "Assets/Hud/missing.objtpl";
  EXPECT_EQ(UIAssetLoader::LoadFont(), nullptr);
  UIAssetLoader::FontTemplatePath = kSettingTemplate;  // a template without a UIFont
  engine::LogCapture log;
  EXPECT_EQ(UIAssetLoader::LoadFont(), nullptr);
}

TEST_F(HudFont, ATemplateWithoutAFontLeavesNoObjectBehind) {
  UIAssetLoader::FontTemplatePath = kSettingTemplate;
  engine::LogCapture log;
  // One message for each of the three calls shows that a failure is not remembered: each call
  // makes an instance, finds no UIFont on it and destroys it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(UIAssetLoader::LoadFont(), nullptr);
  EXPECT_EQ(log.Count("holds no UIFont"), 3u);
  EXPECT_EQ(engine::GameObject::Find("HudSetting"), nullptr) << "the instance made to look is gone";
}

TEST_F(HudFont, SettingsAreANewInstanceEveryTime) {
  UIAssetLoader::SettingTemplatePath = kSettingTemplate;
  engine::GameObject* a = UIAssetLoader::LoadSetting();
  engine::GameObject* b = UIAssetLoader::LoadSetting();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name(), "HudSetting");
  UIAssetLoader::SettingTemplatePath = "nope";
  EXPECT_EQ(UIAssetLoader::LoadSetting(), nullptr);
}

TEST_F(HudFont, GlyphMetricsAndWidthsLikeGetCharWidth) {
  UIAssetLoader::FontTemplatePath = kFontTemplate;
  UIFont* f = UIAssetLoader::LoadFont();
  ASSERT_TRUE(f);
  // Widths request the glyph when the font does not have it yet.
  const int32_t wA = f->GetCharWidth(U'A');
  const int32_t wi = f->GetCharWidth(U'i');
  const int32_t wZh = f->GetCharWidth(U'中');
  EXPECT_GT(wA, wi) << "a proportional Latin face";
  EXPECT_GE(wZh, 15) << "an ideograph is about as wide as the size";
  EXPECT_LE(wZh, 17);
  EXPECT_EQ(f->GetCharWidth(U'\U0010FFFD'), 0) << "a glyph the face lacks";
  engine::CharacterInfo ci;
  // GetCharacterInfo only looks up, while GetCharWidth also requests the glyph, which is why this
  // fails until the text is prepared.
  EXPECT_FALSE(f->GetCharacterInfo(U'国', ci)) << "not prepared yet";
  f->PrepareQueryText("国家 HP");
  ASSERT_TRUE(f->GetCharacterInfo(U'国', ci));
  EXPECT_EQ(ci.advance, f->GetCharWidth(U'国'));
  EXPECT_EQ(ci.size, 16);
  // The offset is the top of "j" plus the size.
  engine::CharacterInfo j;
  // Nothing in this test prepares 'j', yet its record is there, so the font has requested it by
  // itself.
  ASSERT_TRUE(f->GetCharacterInfo(U'j', j));
  EXPECT_EQ(f->dynamicFontOffset(), j.maxY + 16);
  // The material carries the glyph texture.
  ASSERT_TRUE(f->material());
  EXPECT_EQ(f->material()->mainTexture(), f->dynamicFont()->texture());
  EXPECT_EQ(f->texture(), f->dynamicTexture());
}

TEST_F(HudFont, ClampsAndChangeMarks) {
  UIFont* f = Bare("A");
  struct Case {
    int32_t in, out;
  } sizes[] = {{200, 128}, {2, 4}, {40, 40}};
  // The dynamic size is held within 4 to 128: 200 falls to 128, 2 rises to 4 and 40 passes
  // unchanged.
  for (auto c : sizes) {
    f->set_dynamicFontSize(c.in);
    EXPECT_EQ(f->dynamicFontSize(), c.out) << c.in;
  }
  f->set_pixelSize(10);
  EXPECT_EQ(f->pixelSize(), 4);
  f->set_pixelSize(0.1f);
  EXPECT_EQ(f->pixelSize(), 0.25f);
  // The counter is static and shared by all fonts, so its change is checked and not its value.
  const int32_t v = UIFont::s_nFontVersion;
  f->set_horizontalSpacing(f->horizontalSpacing());
  EXPECT_EQ(UIFont::s_nFontVersion, v) << "no change, no mark";
  f->set_verticalSpacing(3);
  EXPECT_EQ(UIFont::s_nFontVersion, v + 1);
  // Without a dynamic font nothing is drawn.
  EXPECT_FALSE(f->isValid());
  // size() gives 0 although dynamicFontSize is still 40 from the loop above.
  EXPECT_EQ(f->size(), 0);
  EXPECT_EQ(f->GetCharWidth(U'A'), 0);
  engine::CharacterInfo ci;
  EXPECT_FALSE(f->GetCharacterInfo(U'A', ci));
  EXPECT_EQ(f->material(), nullptr);
  EXPECT_EQ(f->spriteName(), "");
}

TEST_F(HudFont, ReplacementChainsReadTheEndButGlyphsUseTheFontItself) {
  UIAssetLoader::FontTemplatePath = kFontTemplate;
  UIFont* a = UIAssetLoader::LoadFont();
  ASSERT_TRUE(a);
  UIFont* b = Bare("B");
  // B shares A's font but differs in size, 30 against 16, so each size read below shows which of
  // the two supplied it.
  b->mDynamicFont = a->mDynamicFont;
  b->mDynamicFontSize = 30;
  a->set_replacement(b);
  EXPECT_EQ(a->size(), 30) << "size of the chain end";
  EXPECT_TRUE(a->References(b));
  EXPECT_FALSE(b->References(a));
  EXPECT_FALSE(a->References(nullptr));
  a->PrepareQueryText("W");
  engine::CharacterInfo ci;
  ASSERT_TRUE(a->GetCharacterInfo(U'W', ci));
  EXPECT_EQ(ci.size, 16) << "its own size";
  // Writes go to the chain end.
  a->set_dynamicFontSize(50);
  EXPECT_EQ(b->mDynamicFontSize, 50);
  EXPECT_EQ(a->mDynamicFontSize, 16);
  // A font cannot replace itself; a two-font cycle is undone first.
  b->set_replacement(b);
  EXPECT_EQ(b->replacement(), nullptr);
  // A still points at B here, so this link would close a cycle; the older link gives way and the
  // new one stays.
  b->set_replacement(a);
  EXPECT_EQ(b->replacement(), a);
  EXPECT_EQ(a->replacement(), nullptr) << "A's link to B was cleared first";
}

TEST_F(HudFont, ALongerReplacementLoopIsCutWithAnError) {
  UIFont* a = Bare("A");
  UIFont* b = Bare("B");
  UIFont* c = Bare("C");
  a->set_replacement(b);
  b->set_replacement(c);
  engine::LogCapture log;
  c->set_replacement(a);  // would close A -> B -> C -> A
  // With three fonts it is the new link that is dropped. A to B to C remains, which is why the
  // chain from A ends at C.
  EXPECT_EQ(c->replacement(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "loop"));
  // The size 33 marks C, so reading it through A later proves where the walk stopped.
  c->mDynamicFontSize = 33;
  c->mDynamicFont = nullptr;
  EXPECT_EQ(a->ChainEnd(), c);

  // A loop made through the fields directly: reads stop where it closes instead of hanging.
  c->mReplacement = a;
  engine::LogCapture log2;
  // The walk goes A, B, C, finds that the next step is A again and stays at C.
  EXPECT_EQ(a->ChainEnd(), c);
  EXPECT_EQ(a->dynamicFontSize(), 33);
  a->MarkAsDirty();
  EXPECT_TRUE(log2.Contains(engine::LogType::Error, "loops"));
}
