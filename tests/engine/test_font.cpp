#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/font/Font.h"

using namespace engine;

namespace {

// The CJK font installed by scripts/setup.sh.
constexpr const char* kCjkFamily = "WenQuanYi Micro Hei";

std::unique_ptr<Font> CjkFont() {
  std::string why;
  auto f = Font::FromFamily(kCjkFamily, &why);
  EXPECT_TRUE(f) << why;
  return f;
}

// The coverage of a glyph as the texture holds it, read through its UV rectangle.
std::vector<uint8_t> CoverageAt(const Font& font, const CharacterInfo& ci) {
  const Texture2D& t = *font.texture();
  const int x0 = static_cast<int>(ci.uvBottomLeft.x * t.width() + 0.5f);
  const int y0 = static_cast<int>(ci.uvBottomLeft.y * t.height() + 0.5f);
  std::vector<uint8_t> out;
  for (int y = 0; y < ci.glyphHeight; ++y)
    for (int x = 0; x < ci.glyphWidth; ++x) out.push_back(t.GetPixel32(x0 + x, y0 + y).a);
  return out;
}

}  // namespace

TEST(Font, FamilyResolvesThroughFontconfigAndUnknownFamiliesAreRefused) {
  auto f = CjkFont();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->familyName(), kCjkFamily);
  EXPECT_TRUE(f->HasCharacter(U'中'));

  std::string why;
  EXPECT_FALSE(Font::FromFamily("No Such Family Emberlyn", &why));
  EXPECT_NE(why.find("No Such Family Emberlyn"), std::string::npos) << why;
  EXPECT_FALSE(Font::FromFamily("", &why));
}

TEST(Font, BytesThatAreNoFontAreRefusedWithAReason) {
  std::string why;
  EXPECT_FALSE(Font::FromBytes({}, "empty", 0, &why));
  EXPECT_FALSE(why.empty());
  std::vector<uint8_t> junk(64, 0x5A);
  EXPECT_FALSE(Font::FromBytes(junk, "junk", 0, &why));
}

TEST(Font, GlyphRecordsCarryBaselineMetricsAndUVsOfTheirPixels) {
  auto f = CjkFont();
  ASSERT_TRUE(f);
  f->RequestCharactersInTexture("Ag中", 16);
  CharacterInfo a, g, zh;
  ASSERT_TRUE(f->GetCharacterInfo(U'A', a, 16));
  ASSERT_TRUE(f->GetCharacterInfo(U'g', g, 16));
  ASSERT_TRUE(f->GetCharacterInfo(U'中', zh, 16));
  for (const CharacterInfo* ci : {&a, &g, &zh}) {
    EXPECT_GT(ci->advance, 0);
    EXPECT_EQ(ci->glyphWidth, ci->maxX - ci->minX);
    EXPECT_EQ(ci->glyphHeight, ci->maxY - ci->minY);
    EXPECT_EQ(ci->size, 16);
    // The four corners span the glyph's rectangle in texture space.
    const Texture2D& t = *f->texture();
    EXPECT_FLOAT_EQ((ci->uvBottomRight.x - ci->uvBottomLeft.x) * t.width(), static_cast<float>(ci->glyphWidth));
    EXPECT_FLOAT_EQ((ci->uvTopLeft.y - ci->uvBottomLeft.y) * t.height(), static_cast<float>(ci->glyphHeight));
    EXPECT_EQ(ci->uvTopRight.x, ci->uvBottomRight.x);
    EXPECT_EQ(ci->uvTopRight.y, ci->uvTopLeft.y);
  }
  // "A" sits on the baseline, "g" hangs below it, the ideograph is taller than "A" is wide.
  EXPECT_EQ(a.minY, 0);
  EXPECT_LT(g.minY, 0);
  EXPECT_GT(a.maxY, 8);
  EXPECT_GE(zh.advance, 14);
  // The texture holds the glyph's coverage under its UVs: the ideograph has ink, the padding none.
  const auto cov = CoverageAt(*f, zh);
  int inked = 0;
  for (uint8_t v : cov) inked += v > 128;
  EXPECT_GT(inked, 20);
  EXPECT_EQ(f->texture()->GetPixel32(0, 0).a, 0);
}

TEST(Font, RecordsAreKeptPerSizeAndStyleAndMissingGlyphsAnswerNotFound) {
  auto f = CjkFont();
  ASSERT_TRUE(f);
  CharacterInfo ci;
  EXPECT_FALSE(f->GetCharacterInfo(U'A', ci, 16)) << "not requested yet";
  f->RequestCharactersInTexture("A", 16);
  EXPECT_TRUE(f->GetCharacterInfo(U'A', ci, 16));
  EXPECT_FALSE(f->GetCharacterInfo(U'A', ci, 24));
  EXPECT_FALSE(f->GetCharacterInfo(U'A', ci, 16, FontStyle::Bold));

  f->RequestCharactersInTexture("A", 16, FontStyle::Bold);
  f->RequestCharactersInTexture("A", 16, FontStyle::Italic);
  CharacterInfo normal, bold, italic;
  ASSERT_TRUE(f->GetCharacterInfo(U'A', normal, 16));
  ASSERT_TRUE(f->GetCharacterInfo(U'A', bold, 16, FontStyle::Bold));
  ASSERT_TRUE(f->GetCharacterInfo(U'A', italic, 16, FontStyle::Italic));
  EXPECT_GT(bold.glyphWidth, normal.glyphWidth);
  EXPECT_GE(bold.advance, normal.advance);
  EXPECT_NE(italic.uvBottomLeft, normal.uvBottomLeft);

  // A private-use code point the face lacks: no record, no room taken.
  const size_t before = f->glyphCount();
  ASSERT_FALSE(f->HasCharacter(U'\U0010FFFD'));
  f->RequestCharactersInTexture(std::u32string(U"\U0010FFFD"), 16);
  EXPECT_FALSE(f->GetCharacterInfo(U'\U0010FFFD', ci, 16));
  EXPECT_EQ(f->glyphCount(), before);
}

TEST(Font, GrowingTheTextureRepacksKeepsEveryGlyphAndRaisesRebuiltOnce) {
  auto f = CjkFont();
  ASSERT_TRUE(f);
  f->RequestCharactersInTexture("中", 48);
  CharacterInfo first;
  ASSERT_TRUE(f->GetCharacterInfo(U'中', first, 48));
  const auto inkBefore = CoverageAt(*f, first);
  const int w0 = f->texture()->width(), h0 = f->texture()->height();

  int calls = 0;
  const int id = f->AddTextureRebuiltListener([&](Font& font) {
    ++calls;
    font.RemoveTextureRebuiltListener(id);  // removing itself while being called is fine
  });
  int other = 0;
  f->AddTextureRebuiltListener([&](Font&) { ++other; });

  // 200 ideographs at 48 px do not fit a 256 x 256 texture.
  std::u32string many;
  for (char32_t c = 0x4E01; many.size() < 200; ++c)
    if (f->HasCharacter(c)) many.push_back(c);
  f->RequestCharactersInTexture(many, 48);

  EXPECT_EQ(calls, 1);
  EXPECT_EQ(other, 1) << "one notification per request";
  EXPECT_EQ(f->rebuildCount(), 1);
  EXPECT_GT(f->texture()->width() * f->texture()->height(), w0 * h0);
  CharacterInfo after;
  ASSERT_TRUE(f->GetCharacterInfo(U'中', after, 48));
  EXPECT_EQ(CoverageAt(*f, after), inkBefore) << "the old glyph moved with its pixels";
  for (char32_t c : many) {
    CharacterInfo ci;
    EXPECT_TRUE(f->GetCharacterInfo(c, ci, 48)) << static_cast<uint32_t>(c);
  }
  // The listener that removed itself is not called by the next rebuild.
  std::u32string more;
  for (char32_t c = 0x5E00; more.size() < 400; ++c)
    if (f->HasCharacter(c)) more.push_back(c);
  f->RequestCharactersInTexture(more, 48);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(other, 2);
}

TEST(Font, Utf8DecodingReplacesBrokenSequences) {
  struct Case {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"abc", U"abc"},
      {"\xE4\xB8\xAD\xE6\x96\x87", U"中文"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"a\xFFz", U"a\uFFFDz"},
      {"\xE4\xB8", U"\uFFFD\uFFFD"},            // cut off at the end
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong "/"
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate half
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}
