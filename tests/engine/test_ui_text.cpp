// The text generator over an installed CJK font: quads, line breaking (Latin and Chinese),
// alignment, overflow, line spacing, rich-text tags and preferred sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/TextGenerator.h"

using namespace engine;

namespace {

// Holds a ready font and base settings that the tests copy and adjust. Expected positions are
// computed from measured widths and line heights, so they don't depend on the metrics of the font
// that is installed. The fixture is built anew for each test, so a test may also change s
// directly.
class TextGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    font = FontByName("");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use font without
    // checking it.
    ASSERT_NE(font, nullptr) << "the default UI font (" << DefaultFontFamily() << ") is installed";
    s.font = font;
    s.fontSize = 20;
    s.pivot = {0, 1};  // frame origin at the top left
    s.generationExtents = {1000, 1000};
  }
  void TearDown() override { Engine::Reset(); }
  // Advance width of a text on one line.
  float Width(const std::string& t) {
    // Overflow turns wrapping off, so a text wider than the extents is still measured as a single
    // line.
    TextGenerationSettings o = s;
    o.horizontalOverflow = HorizontalWrapMode::Overflow;
    return TextGenerator::GetPreferredWidth(t, o);
  }
  // Returns the index of the first character of each line, so {0, 8} means two lines. Indices
  // count characters and not UTF-8 bytes: a line after three Chinese characters starts at 3. The
  // height of 1000 leaves room for every line of the short test texts.
  std::vector<int> LineStarts(const std::string& t, float width) {
    TextGenerationSettings o = s;
    o.generationExtents = {width, 1000};
    TextGenerator g;
    g.Populate(t, o);
    std::vector<int> out;
    for (auto& l : g.lines()) out.push_back(l.startCharIdx);
    return out;
  }
  Font* font = nullptr;
  TextGenerationSettings s;
};

TEST_F(TextGenTest, FourVerticesPerCharacterTopLeftTopRightBottomRightBottomLeft) {
  TextGenerator g;
  ASSERT_TRUE(g.Populate("Ab\nc", s));
  EXPECT_EQ(g.characterCount(), 4);
  ASSERT_EQ(g.verts().size(), 16u);
  // Character c owns vertices 4c to 4c + 3. Index 2 is the line break, whose quad has no width, so
  // it is left out here and checked below.
  for (int c : {0, 1, 3}) {
    const UIVertex* v = &g.verts()[static_cast<size_t>(c) * 4];
    EXPECT_FLOAT_EQ(v[0].position.y, v[1].position.y);  // TL, TR on top
    EXPECT_FLOAT_EQ(v[2].position.y, v[3].position.y);  // BR, BL below
    EXPECT_GT(v[0].position.y, v[3].position.y);
    EXPECT_FLOAT_EQ(v[0].position.x, v[3].position.x);
    EXPECT_GT(v[1].position.x, v[0].position.x);
    EXPECT_GT(v[0].uv0.y, v[3].uv0.y);  // texture v grows upward
  }
  // The line break has an empty quad; "c" starts the second line at the left edge.
  const UIVertex* br = &g.verts()[8];
  EXPECT_FLOAT_EQ(br[0].position.x, br[1].position.x);
  EXPECT_EQ(g.lineCount(), 2);
  EXPECT_EQ(g.lines()[1].startCharIdx, 3);
  // Vertex 12 is the top left of "c" (3 * 4). Y grows upward, so a lower line has smaller values.
  EXPECT_LT(g.verts()[12].position.y, g.verts()[0].position.y);
  EXPECT_NEAR(g.characters()[3].cursorPos.x, 0, 1);
  // Without a font nothing is made.
  TextGenerationSettings none = s;
  none.font = nullptr;
  // The generator still holds the 16 vertices of the first call, so the empty list afterwards
  // shows that a failed Populate clears the old result.
  EXPECT_FALSE(g.Populate("x", none));
  EXPECT_TRUE(g.verts().empty());
}

TEST_F(TextGenTest, LineBreaking) {
  struct Case {
    const char* what;
    std::string text;
    std::string fits;  // what must fit on the first line
    std::vector<int> starts;
  };
  const Case cases[] = {
      {"words break after a space, which is dropped", "aaa bbb ccc", "aaa bbb", {0, 8}},
      {"a word longer than the line breaks at the edge", "abcdefghij", "abcd", {0, 4, 8}},
      {"Chinese breaks between any two characters", "你好世界和平", "你好世", {0, 3}},
      {"Latin before Chinese breaks at the boundary", "ab你好", "ab你", {0, 3}},
      {"Latin after Chinese stays together", "你好abc", "你好a", {0, 2}},
      {"Chinese punctuation breaks like the text", "你好，世界。", "你好，", {0, 3}},
      {"a line break always breaks", "ab\ncd", "abcd", {0, 3}},
  };
  for (const Case& c : cases) {
    // The half unit of slack keeps rounding from pushing the last character of fits to the next
    // line, yet is too small to let another character in. In the "你好abc" case the line has room
    // for "你好a", but the word moves down whole, so the second line starts at 2 and not at 3.
    float width = Width(c.fits) + 0.5f;
    EXPECT_EQ(LineStarts(c.text, width), c.starts) << c.what;
  }
  // Overflow keeps one line however long.
  TextGenerationSettings o = s;
  // Far too narrow for this text, which offers breaks at its spaces and between its Chinese
  // characters; none of them may be taken.
  o.generationExtents = {10, 1000};
  o.horizontalOverflow = HorizontalWrapMode::Overflow;
  TextGenerator g;
  g.Populate("aaa bbb ccc 你好世界", o);
  EXPECT_EQ(g.lineCount(), 1);
}

TEST_F(TextGenTest, AlignmentPlacesLinesInTheExtents) {
  const float w = Width("Hi");
  const float lh = static_cast<float>(font->lineHeight(20));
  struct Case {
    TextAnchor anchor;
    float x;    // left of the line
    float top;  // top of the first line
  };
  // The top edge is 0 and y falls downward, so tops are zero or negative. With a line height of
  // 24, the middle row would expect -38 and the lower row -76.
  const Case cases[] = {
      {TextAnchor::UpperLeft, 0, 0},
      {TextAnchor::UpperCenter, (200 - w) / 2, 0},
      {TextAnchor::UpperRight, 200 - w, 0},
      {TextAnchor::MiddleLeft, 0, -(100 - lh) / 2},
      {TextAnchor::LowerRight, 200 - w, -(100 - lh)},
  };
  for (const Case& c : cases) {
    TextGenerationSettings o = s;
    o.generationExtents = {200, 100};
    o.textAnchor = c.anchor;
    TextGenerator g;
    g.Populate("Hi", o);
    ASSERT_EQ(g.lineCount(), 1);
    EXPECT_NEAR(g.characters()[0].cursorPos.x, c.x, 1.0f) << static_cast<int>(c.anchor);
    EXPECT_NEAR(g.lines()[0].topY, c.top, 1.0f) << static_cast<int>(c.anchor);
  }
  // Chinese centred the same way.
  TextGenerationSettings o = s;
  o.generationExtents = {200, 100};
  o.textAnchor = TextAnchor::MiddleCenter;
  TextGenerator g;
  g.Populate("中文", o);
  EXPECT_NEAR(g.characters()[0].cursorPos.x, (200 - Width("中文")) / 2, 1.0f);
}

TEST_F(TextGenTest, TruncationSpacingAndPreferredSizes) {
  const float lh = static_cast<float>(font->lineHeight(20));
  TextGenerationSettings o = s;
  // Room for two lines and one unit more, so the third line cannot fit.
  o.generationExtents = {1000, lh * 2 + 1};
  TextGenerator g;
  g.Populate("one\ntwo\nthree", o);
  EXPECT_EQ(g.lineCount(), 2);
  EXPECT_EQ(g.verts().size(), 4u * 7) << "the cut line gives no vertices (\"one\ntwo\" has 7)";
  o.verticalOverflow = VerticalWrapMode::Overflow;
  g.Populate("one\ntwo\nthree", o);
  EXPECT_EQ(g.lineCount(), 3);
  // Line breaks count as characters and get quads too: 3 + 1 + 3 + 1 + 5 = 13.
  EXPECT_EQ(g.verts().size(), 4u * 13);
  o.lineSpacing = 2;
  g.Populate("one\ntwo", o);
  // Spacing multiplies the whole line height, so both the step between tops and the height of the
  // first line double.
  EXPECT_NEAR(g.lines()[1].topY - g.lines()[0].topY, -2 * lh, 0.01f);
  EXPECT_NEAR(g.lines()[0].height, 2 * lh, 0.01f);

  EXPECT_NEAR(TextGenerator::GetPreferredWidth("aaa bbb", s), Width("aaa bbb"), 0.01f);
  TextGenerationSettings narrow = s;
  // Each line has room for just one "aaa", which gives three lines. The frame is only 10 high, but
  // the preferred height reports what the text needs and is not cut to it.
  narrow.generationExtents = {Width("aaa") + 0.5f, 10};
  EXPECT_NEAR(TextGenerator::GetPreferredHeight("aaa aaa aaa", narrow), 3 * lh, 0.01f);
}

TEST_F(TextGenTest, RichTextBoldAndColourTags) {
  s.color = {1, 1, 1, 1};
  TextGenerator g;
  // Covers a tag around plain text, a colour nested in another and an unknown tag. Known tags
  // disappear from the shown text, while <x> stays as three ordinary characters, which makes 5 + 3
  // = 8 quads.
  g.Populate("<b>A</b>B<color=#ff000080>C<color=blue>D</color></color>E<x>", s);
  EXPECT_EQ(g.shownText(), U"ABCDE<x>");
  ASSERT_EQ(g.verts().size(), 4u * 8);
  auto colourOf = [&](int c) { return g.verts()[static_cast<size_t>(c) * 4].color; };
  EXPECT_EQ(colourOf(1).r, 255);
  EXPECT_EQ(colourOf(1).g, 255);
  EXPECT_EQ(colourOf(2).r, 255);
  EXPECT_EQ(colourOf(2).g, 0);
  // The last two hex digits are the alpha: 0x80 = 128.
  EXPECT_EQ(colourOf(2).a, 128);
  EXPECT_EQ(colourOf(3).b, 255);
  EXPECT_EQ(colourOf(3).r, 0);
  EXPECT_EQ(colourOf(4).g, 255) << "the colour ends with its tag";
  // Bold takes the bold glyphs.
  CharacterInfo plain, bold;
  font->RequestCharactersInTexture("A", 20, FontStyle::Normal);
  ASSERT_TRUE(font->GetCharacterInfo(U'A', plain, 20, FontStyle::Normal));
  // Only the plain glyph was requested above; the bold one is looked up after Populate has laid
  // out a bold A at the same size.
  ASSERT_TRUE(font->GetCharacterInfo(U'A', bold, 20, FontStyle::Bold));
  EXPECT_NEAR(g.characters()[0].charWidth, static_cast<float>(bold.advance), 0.01f);
  EXPECT_EQ(g.verts()[0].uv0, bold.uvTopLeft);
  // With rich text off the tags are text.
  s.richText = false;
  g.Populate("<b>A</b>", s);
  EXPECT_EQ(g.shownText(), U"<b>A</b>");
}

}  // namespace
