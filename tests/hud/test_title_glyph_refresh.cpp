// The HUD font's glyph texture grows (about 150 distinct characters fill 256 x 256 at 20 px) and
// every glyph is packed again: titles and talk bubbles drawn before must fetch their glyph records
// again, or they show pieces of other characters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/Graphics.h"
#include "hud/HUDTalk.h"
#include "hud/HUDTitleRender.h"
#include "tests/hud/hud_scene_fixture.h"

namespace emberlyn {
namespace {

// The font starts at its initial texture size, and a test then uses enough new characters to force
// a repack. The small screen keeps the comparison of whole frames cheap.
class FontGrowth : public testing::HudSceneTest {
 protected:
  void SetUp() override {
    HudSceneTest::SetUp();
    engine::Screen::width = 640;
    engine::Screen::height = 360;
    cam->backgroundColor = {0.1f, 0.1f, 0.15f, 1};
    uiFont = UseHudFont(20);
    // A font that had already grown might take the new characters without a repack, and the tests
    // would then prove nothing.
    ASSERT_EQ(font->texture()->width(), engine::Font::kInitialTextureSize);
  }
  int32_t TextTitle(engine::GameObject* go, const std::string& text) {
    HUDTitleRender& r = HUDTitleRender::Instance();
    const int32_t id = r.RegisterTitle(go, 0, false);
    HUDTitleInfo* t = r.GetTitle(id);
    HudTitleAttribute a;
    a.AlignType = HUDAlignType::align_center;
    a.CharGap = 1;
    a.clrLeftUp = a.clrLeftDown = a.clrRightUp = a.clrRightDown = engine::Color::white();
    // Text is pushed between BeginTitle and EndTitle, which open and close one row of the title.
    t->BeginTitle();
    t->PushText(text, a);
    t->EndTitle();
    return id;
  }
  // Sixty titles far off the screen, three new characters each.
  void ManyNewCharacters(char32_t first) {
    // 60 titles of 3 characters make 180 distinct ones, more than the roughly 150 that fit.
    for (int i = 0; i < 60; ++i) {
      std::u32string s;
      for (int k = 0; k < 3; ++k) s.push_back(first + static_cast<char32_t>(i * 3 + k));
      std::string utf8;
      for (char32_t c : s) {
        // This is the three-byte UTF-8 form, right only for characters from U+0800 to U+FFFF.
        // U+5000, for example, becomes E5 80 80.
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
      // Kept off the screen so that the titles fill the font texture without adding a pixel to the
      // frames compared.
      TextTitle(Actor("far" + std::to_string(i), {500.0f + static_cast<float>(i), 0, 10}), utf8);
    }
  }
  engine::FrameImage Draw() {
    Frames(2);
    engine::Graphics::RenderNow();
    // Returns a copy, since the next render replaces the last frame and the test needs both
    // images.
    return *engine::Graphics::lastFrame();
  }
  // Every glyph quad holds the texture coordinates the font gives its character now.
  void ExpectCurrentRecords(const BetterList<HUDVertex*>& quads, const char* what) {
    int glyphs = 0;
    for (int32_t i = 0; i < quads.size; ++i) {
      const HUDVertex* v = quads.buffer[i];
      // Only glyph quads are compared: those of atlas 0 with a character. Sprites have no record
      // in the font.
      if (!v || v->AtlasID != 0 || v->ch == 0) continue;
      engine::CharacterInfo info;
      ASSERT_TRUE(uiFont->GetCharacterInfo(v->ch, info)) << what;
      // Exact equality is meant: the quad copies these values from the font, so any difference is
      // an old record.
      EXPECT_EQ(v->uvLU.x, info.uvBottomLeft.x) << what << " " << static_cast<int>(v->ch);
      EXPECT_EQ(v->uvLU.y, info.uvBottomLeft.y) << what << " " << static_cast<int>(v->ch);
      EXPECT_EQ(v->uvRD.x, info.uvTopRight.x) << what << " " << static_cast<int>(v->ch);
      EXPECT_EQ(v->uvRD.y, info.uvTopRight.y) << what << " " << static_cast<int>(v->ch);
      ++glyphs;
    }
    // Without this, a list that holds no glyphs at all would pass.
    EXPECT_GT(glyphs, 0) << what;
  }
  static int Differing(const engine::FrameImage& a, const engine::FrameImage& b) {
    int n = 0;
    // Only the length common to both images is compared, so the caller checks first that the sizes
    // match. A difference of up to 2 per channel is allowed.
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
      const engine::Color32 p = a.pixels[i], q = b.pixels[i];
      if (std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2) ++n;
    }
    return n;
  }

  UIFont* uiFont = nullptr;
};

TEST_F(FontGrowth, TheFrameAfterGrowthIsTheFrameWithoutIt) {
  const int32_t hero = TextTitle(Actor("hero", {0, 0, 10}), "勇者天下无双 Lv7");
  const engine::FrameImage before = Draw();
  const int rebuilds = font->rebuildCount();
  ManyNewCharacters(0x5000);
  // A precondition of the test: with no repack, equal frames would say nothing about refreshing.
  ASSERT_GT(font->rebuildCount(), rebuilds) << "the glyph texture was repacked";
  ASSERT_GT(font->texture()->width() * font->texture()->height(),
            engine::Font::kInitialTextureSize * engine::Font::kInitialTextureSize);
  const engine::FrameImage after = Draw();
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  EXPECT_EQ(Differing(before, after), 0);
  ExpectCurrentRecords(HUDTitleRender::Instance().GetTitle(hero)->m_aSprite, "title");
  // The two images are written only on failure, to show which characters changed.
  if (::testing::Test::HasFailure()) {
    before.WritePNG(::testing::TempDir() + "font_growth_before.png");
    after.WritePNG(::testing::TempDir() + "font_growth_after.png");
  }
}

TEST_F(FontGrowth, BubblesAndHiddenTitlesFetchTheirGlyphsToo) {
  engine::GameObject* hero = Actor("hero", {0, 0, 10});
  const int32_t hidden = TextTitle(Actor("ghost", {1, 0, 10}), "隐身的刺客");
  HUDTalk* talk = HUDTalkRender::Instance().ShowTalk(hero, "你好 旅行者", 0, 30, 0);
  ASSERT_NE(talk, nullptr);
  // One frame with the title visible lets it get its glyphs before it is hidden.
  Frames(1);
  HUDTitleRender::Instance().GetTitle(hidden)->ShowTitle(false);
  const int rebuilds = font->rebuildCount();
  ManyNewCharacters(0x6000);
  ASSERT_GT(font->rebuildCount(), rebuilds);
  Frames(1);
  ExpectCurrentRecords(talk->m_aSprite, "bubble");
  // A hidden title is not drawn, so a wrong record would not show until it appears again; its
  // quads are therefore checked directly.
  ExpectCurrentRecords(HUDTitleRender::Instance().GetTitle(hidden)->m_aSprite, "hidden title");
}

}  // namespace
}  // namespace emberlyn
