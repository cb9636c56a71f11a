#pragma once
// The HUD text mark-up: colour changes on a stack, inline icons by id or name, animated sprites,
// links, fixed-size spaces, line breaks and escapes. ParseText turns one text into a flat table of
// units plus the visible characters (what the font must hold) and the link records.
//
//   [RRGGBB] [-]            old colour push (hex) and pop
//   [0#]                    pop
//   [1#AAARRRGGGBBB]        push with alpha (three decimal digits each, capped at 255)
//   [2#RRRGGGBBB]           push, alpha 255
//   [4#id;w;h]              icon by sprite id (missing values 0)
//   [5#name]                icon by sprite name
//   [6#id;w;h]              animated sprite
//   [7#text] [7#text;X:desc]  link (X: U underline, F flashing underline)
//   [8#W-H]                 space of W x H pixels
//   \n  \\                  line break, backslash
// Mark-up that matches no form is shown as text; parsing never fails.
//
// One shared instance, main thread only; the results of a text stay valid until the next call.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "containers/BetterList.h"
#include "engine/math/Types.h"

namespace emberlyn {

enum class UIFontUnitType : int32_t {
  UnitType_Char = 0,
  UnitType_Icon = 1,
  UnitType_Gif = 2,
  UnitType_Link = 3,
  UnitType_Space = 4,
  UnitType_Enter = 5,
};

enum class UIHyperlinkType : int32_t { None = 0, Underline = 1, Underline_Flash = 2 };

// One unit. Fields a kind does not set may hold values of an earlier text.
struct HUDCharInfo {
  UIFontUnitType CharType = UIFontUnitType::UnitType_Char;
  bool bChar = false;
  bool bCustomColor = false;
  char16_t ch = 0;
  int32_t SpriteID = 0;
  int16_t SpriteWidth = 0;
  int16_t SpriteHeight = 0;
  engine::Color32 CustomColor;
  // Written by the talk bubble layout.
  int32_t nX = 0, nY = 0, nLine = 0, LineH = 0;
};

// One link record.
struct UIFontCustomObject {
  UIFontUnitType m_type = UIFontUnitType::UnitType_Link;
  int32_t m_nIconID = 0;
  std::string m_szLink;
  std::string m_szCustomDesc;
  UIHyperlinkType m_HyperlinkType = UIHyperlinkType::None;
};

// A laid-out unit of rich text, offered for layouts.
struct UIFontUnit {
  int32_t m_nX = 0, m_nY = 0, m_nWidth = 0, m_nHeight = 0, m_nLineHeight = 0;
  UIFontUnitType m_type = UIFontUnitType::UnitType_Char;
  int32_t m_nIconID = 0, m_nObjIndex = 0, m_nRow = 0, m_nCharPos = 0;
  char16_t m_ch = 0;
  engine::Color32 m_color1, m_color2, m_color3, m_color4;
  bool m_bCustomColor = false, m_bZoom = false;
  int32_t right() const { return m_nX + m_nWidth; }
  int32_t bottom() const { return m_nY + m_nHeight; }
  int32_t midX() const { return m_nX + m_nWidth / 2; }
};

class HUDTextParse {
 public:
  static HUDTextParse& Instance();

  void ParseText(std::string_view utf8);
  void ParseText(std::u16string_view text);

  engine::Color32 GetLastColor() const;
  void SetLastColor(HUDCharInfo& unit) const;

  // The old colour forms of another text at iStart ([-] or [RRGGBB]); answers whether one matched
  // and moves iStart to its last character.
  bool TryParseOldColor(std::u16string_view text, int32_t& iStart);
  // Reads the colour-with-alpha form of another text at iStart; out-of-range or malformed input
  // pushes nothing and leaves iStart alone.
  bool ParseLinkColorARGB(std::u16string_view text, int32_t& iStart);

  // The visible characters as UTF-8 (what the font must hold).
  std::string ValidText() const;
  std::u16string_view ValidChars() const { return {m_ValidChars.data(), static_cast<size_t>(m_nCharCount)}; }
  const HUDCharInfo& Unit(int32_t i) const { return m_Sprites[i]; }

  std::vector<HUDCharInfo> m_Sprites;  // the unit table: 100 at start, doubled when full
  std::vector<int16_t> LineHeight;     // by line number, for the talk bubble layout; never grown
  int32_t m_SpriteCount = 0;
  std::u16string m_szText;             // after parsing: the visible text when "[" occurred
  std::vector<char16_t> m_ValidChars;  // grows with the unit table
  int32_t m_nCharCount = 0;
  bool m_bCharDirty = false;
  BetterList<engine::Color32> m_colors;
  std::vector<UIFontCustomObject> m_CustomObj;

 private:
  HUDTextParse();
  void Reserve();
  HUDCharInfo& NewUnit();
  void push_char(char16_t ch);
  void push_enter();
  void push_icon(int32_t id, int32_t w, int32_t h);
  void push_gif(int32_t id, int32_t w, int32_t h);
  void push_space(int32_t w, int32_t h);
  void push_link_char(char16_t ch);
  void PushColor(engine::Color32 c) { m_colors.Add(c); }
  void PopColor();
  // Returns the index of the form's last character, or -1 when the form does not match.
  int32_t ParseObject(std::u16string_view s, int32_t p);
  int32_t ParseLink(std::u16string_view s, int32_t p);
};

}  // namespace emberlyn
