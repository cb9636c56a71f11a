/*
 * Checks how HUD text markup is split into units such as glyphs, links, icons, animations, spaces
 * and line breaks, and what is left as visible text. The tests share one parser instance, so each
 * parse has to reset the units, colours and link records of the one before. Describe() turns the
 * units into one line of words, which lets the grammar table compare a whole parse at once. The
 * later tests cover what that line leaves out: the stored text, link records, table growth and the
 * colour helpers that move a caller's index.
 */
#include <gtest/gtest.h>

#include <string>

#include "hud/HUDTextParse.h"

namespace emberlyn {
namespace {

// One word per unit: a glyph is its character (with "{r,g,b,a}" when it has a custom colour),
// "~c" a link character, "<icon id w h>", "<gif id w h>", "<space w h>", "<br>".
std::string Describe(const HUDTextParse& p) {
  std::string out;
  for (int32_t i = 0; i < p.m_SpriteCount; ++i) {
    const HUDCharInfo& u = p.Unit(i);
    if (!out.empty()) out += ' ';
    // The braces appear only for a custom colour, so a glyph that should have lost its colour
    // shows up as a mismatch.
    auto colour = [&] {
      if (!u.bCustomColor) return std::string();
      const auto c = u.CustomColor;
      return "{" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
             std::to_string(c.a) + "}";
    };
    switch (u.CharType) {
      case UIFontUnitType::UnitType_Char:
        // The cast keeps only the low byte, so Describe() suits ASCII; the wide characters further
        // down are compared through Unit() and ValidText().
        out += static_cast<char>(u.ch) + colour();
        break;
      case UIFontUnitType::UnitType_Link:
        out += "~" + std::string(1, static_cast<char>(u.ch)) + colour();
        break;
      case UIFontUnitType::UnitType_Icon:
      case UIFontUnitType::UnitType_Gif:
        // The parentheses are needed: without them the numbers would be joined to the "<gif "
        // branch alone.
        out += (u.CharType == UIFontUnitType::UnitType_Icon ? "<icon " : "<gif ") + std::to_string(u.SpriteID) + " " +
               std::to_string(u.SpriteWidth) + " " + std::to_string(u.SpriteHeight) + ">";
        break;
      case UIFontUnitType::UnitType_Space:
        out += "<space " + std::to_string(u.SpriteWidth) + " " + std::to_string(u.SpriteHeight) + ">";
        break;
      case UIFontUnitType::UnitType_Enter:
        out += "<br>";
        break;
    }
  }
  return out;
}

struct Case {
  const char* text;
  const char* units;
  const char* visible;
};

// Markup that fails turns back into text: the "[" becomes a glyph, a known type digit is skipped
// and reading goes on at the "#". An unknown type such as "[9#]" loses its bracket instead and
// keeps the digit.
TEST(HUDTextParse, GrammarTable) {
  // Numeric colours are groups of three decimal digits. Type 1 has four with alpha first, so
  // 128255000000 is alpha 128 and red 255. Type 2 has three and is opaque, and a group above 255
  // is held at 255, as 300 shows.
  const Case cases[] = {
      {"ab", "a b", "ab"},
      {"[FF0000]red[-]x", "r{255,0,0,255} e{255,0,0,255} d{255,0,0,255} x", "redx"},
      {"[ff8000]o", "o{255,128,0,255}", "o"},
      {"[1#128255000000]A", "A{255,0,0,128}", "A"},
      {"[2#300000000]A", "A{255,0,0,255}", "A"},
      {"[2#000255000]g[0#]h", "g{0,255,0,255} h", "gh"},
      {"[0#]z", "z", "z"},  // pop on an empty stack changes nothing
      {"[4#12;20;20]", "<icon 12 20 20>", ""},
      {"[4#12]", "<icon 12 0 0>", ""},
      {"[4#;]", "<icon 0 0 0>", ""},
      {"[4#]", "[ # ]", "[#]"},             // no digit and no ";": fails, the "4" is skipped
      {"[4#1x]", "[ # 1 x ]", "[#1x]"},     // a bad character fails the icon
      {"[4#1;2;3;4]", "<icon 1 2 3>", ""},  // a fourth value is ignored
      {"[6#7;8;9]", "<gif 7 8 9>", ""},
      {"[6#7x;8]", "<gif 7 0 0>", ""},  // a bad character only stops the reading
      {"[6#7", "[ # 7", "[#7"},
      {"[8#10-4]", "<space 10 4>", ""},
      {"[8#10]", "[ # 1 0 ]", "[#10]"},
      {"[9#]", "9 # ]", "9#]"},
      {"[3#x", "[ # x", "[#x"},
      {"[ab", "[ a b", "[ab"},
      {"[", "[", "["},
      {"[-", "[ -", "[-"},
      {"[FF00]", "[ F F 0 0 ]", "[FF00]"},  // short hex: a "[" glyph, nothing skipped
      {"[1#12825500000]A", "[ # 1 2 8 2 5 5 0 0 0 0 0 ] A", "[#12825500000]A"},  // 11 digits
      {"a\\nb", "a <br> b", "ab"},
      {"a\\\\b", "a \\ b", "a\\b"},
      {"a\\x", "a \\ x", "a\\x"},
      {"a\\", "a \\", "a\\"},
      {"a\nb", "a <br> b", "ab"},
      {"[7#shop;U:open]", "~s ~h ~o ~p", "shop"},
      {"[FF0000][7#go]", "~g{255,0,0,255} ~o{255,0,0,255}", "go"},
      {"[7#[00FF00]go;F:x]y", "~g{0,255,0,255} ~o{0,255,0,255} y{0,255,0,255}", "goy"},  // colour stays after
      {"[7#noend", "[ # n o e n d", "[#noend"},
      {"[7#a]b;c]", "~a ~] ~b", "a]b"},  // the ";" is looked for first: the link text holds the "]"
      {"[7#ab]cd;ef]x", "~a ~b ~] ~c ~d x",
       "ab]cd"
       "x"},
      {"[7#ab]cd;ef", "[ # a b ] c d ; e f", "[#ab]cd;ef"},  // no "]" after the ";": fails
      {"[7#", "[ #", "[#"},
      {"[7#]", "", ""},  // an empty link
  };
  HUDTextParse& p = HUDTextParse::Instance();
  // The order of the cases matters a little: some leave a colour pushed, and the uncoloured glyphs
  // of the next case show that it does not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    p.ParseText(std::string_view(c.text));
    EXPECT_EQ(Describe(p), c.units);
    EXPECT_EQ(p.ValidText(), c.visible);
  }
}

// Plain text is stored as it came. With markup the stored text is only what can be seen, so an
// icon alone leaves it empty although it is still a unit.
TEST(HUDTextParse, TextWithoutMarkupStaysAsGivenAndWithMarkupBecomesVisibleText) {
  HUDTextParse& p = HUDTextParse::Instance();
  p.ParseText(std::string_view("ab"));
  EXPECT_EQ(p.m_szText, u"ab");
  EXPECT_FALSE(p.m_bCharDirty);
  p.ParseText(std::string_view("[FF0000]ab[-]"));
  EXPECT_EQ(p.m_szText, u"ab");
  p.ParseText(std::string_view("[4#1]"));
  EXPECT_EQ(p.m_szText, u"");
  // The icon before this left one unit behind, so the zero counts show that an empty text resets
  // the parser too.
  p.ParseText(std::string_view(""));
  EXPECT_EQ(p.m_SpriteCount, 0);
  EXPECT_EQ(p.m_nCharCount, 0);
}

// The part after ";" is a style letter, a colon and the description. An unknown letter is still
// removed but gives no style, as in "x:open". Without a colon the whole part is the description,
// and colour tags are taken out of the link text.
TEST(HUDTextParse, LinkRecordsCarryTextDescriptionAndStyle) {
  struct LinkCase {
    const char* text;
    const char* link;
    const char* desc;
    UIHyperlinkType style;
  };
  const LinkCase cases[] = {
      {"[7#shop;U:open]", "shop", "open", UIHyperlinkType::Underline},
      {"[7#shop;f:open]", "shop", "open", UIHyperlinkType::Underline_Flash},
      {"[7#shop;x:open]", "shop", "open", UIHyperlinkType::None},
      {"[7#shop;U:]", "shop", "U:", UIHyperlinkType::None},  // too short for a style
      {"[7#shop]", "shop", "", UIHyperlinkType::None},
      {"[7#[FF0000]sh[-]op;U:d]", "shop", "d", UIHyperlinkType::Underline},
      {"[7#ab]cd;ef]", "ab]cd", "ef", UIHyperlinkType::None},
      {"[7#a]b;U:c]d]", "a]b", "c", UIHyperlinkType::Underline},
  };
  HUDTextParse& p = HUDTextParse::Instance();
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.text);
    p.ParseText(std::string_view(c.text));
    // Stops the test here if there is no record, since the lines below index the first one.
    ASSERT_EQ(p.m_CustomObj.size(), 1u);
    EXPECT_EQ(p.m_CustomObj[0].m_type, UIFontUnitType::UnitType_Link);
    EXPECT_EQ(p.m_CustomObj[0].m_szLink, c.link);
    EXPECT_EQ(p.m_CustomObj[0].m_szCustomDesc, c.desc);
    EXPECT_EQ(p.m_CustomObj[0].m_HyperlinkType, c.style);
  }
  // A text without links must not keep the record of the last case.
  p.ParseText(std::string_view("plain"));
  EXPECT_TRUE(p.m_CustomObj.empty());
}

TEST(HUDTextParse, LongTextsGrowTheTablesAndKeepEarlierUnits) {
  HUDTextParse& p = HUDTextParse::Instance();
  std::string text;
  // The letters cycle, so a unit lost or moved when the table grows changes the text read back
  // below.
  for (int i = 0; i < 150; ++i) text += static_cast<char>('a' + i % 26);
  p.ParseText(std::string_view(text));
  ASSERT_EQ(p.m_SpriteCount, 150);
  EXPECT_GE(p.m_Sprites.size(), 200u);
  EXPECT_EQ(p.ValidText(), text);
  // Units keep 16-bit characters: one per UTF-16 unit.
  p.ParseText(std::string_view("名字"));
  // The two characters are six bytes in UTF-8, so the count shows that units are made after
  // decoding.
  ASSERT_EQ(p.m_SpriteCount, 2);
  EXPECT_EQ(p.Unit(0).ch, u'名');
  EXPECT_EQ(p.ValidText(), "名字");
}

// The helpers take the index by reference: failure leaves it where it was, and success puts it on
// the closing "]", from which the caller goes on.
TEST(HUDTextParse, HelperFormsCheckTheirBounds) {
  HUDTextParse& p = HUDTextParse::Instance();
  p.ParseText(std::string_view("x"));
  int32_t at = 0;
  EXPECT_FALSE(p.ParseLinkColorARGB(u"[1#12825", at));
  EXPECT_EQ(at, 0);
  EXPECT_FALSE(p.ParseLinkColorARGB(u"[1#128255000000", at));  // no "]"
  EXPECT_TRUE(p.ParseLinkColorARGB(u"[1#128255000000]", at));
  // Three characters of "[1#" and twelve digits come before the bracket, which is therefore at
  // index 15.
  EXPECT_EQ(at, 15);
  EXPECT_EQ(p.GetLastColor(), (engine::Color32{255, 0, 0, 128}));
  at = 0;
  // This removes the colour pushed above; with nothing left on the stack the last colour is white.
  EXPECT_TRUE(p.TryParseOldColor(u"[-]", at));
  EXPECT_EQ(at, 2);
  EXPECT_EQ(p.GetLastColor(), (engine::Color32{255, 255, 255, 255}));
  // From index 1 there is no "[" and only two characters are left, so the tag must be refused.
  at = 1;
  EXPECT_FALSE(p.TryParseOldColor(u"[-]", at));
}

}  // namespace
}  // namespace emberlyn
