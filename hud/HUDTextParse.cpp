/*
 * Turns one marked-up string into a table of units, the visible characters and the link records,
 * kept in the shared instance until the next ParseText. The helpers of the unnamed namespace check
 * a form at a given "[" and hand back values without touching the parser. ParseText clears the
 * former result, walks the string and gives a "[" to ParseObject, which applies the form and
 * answers where it ended. Colour forms change the stack m_colors, and SetLastColor copies its top
 * into glyphs as they are pushed, so reading order decides the colours.
 */
#include "hud/HUDTextParse.h"

#include <algorithm>

#include "hud/HudAssets.h"
#include "hud/HudText.h"

namespace emberlyn {

namespace {

constexpr int32_t kInitialUnits = 100;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

int32_t Len(std::u16string_view s) { return static_cast<int32_t>(s.size()); }

// n decimal digits at s[at...]; false when any is missing or not a digit.
bool AllDigits(std::u16string_view s, int32_t at, int32_t n) {
  if (at < 0 || at + n > Len(s)) return false;
  for (int32_t k = 0; k < n; ++k)
    if (!IsDigit(s[at + k])) return false;
  return true;
}

// The three characters must already be known to be digits. The cap comes before the narrowing
// cast, so "300" gives 255 and not a wrapped 44.
uint8_t Three(std::u16string_view s, int32_t at) {
  const int v = (s[at] - u'0') * 100 + (s[at + 1] - u'0') * 10 + (s[at + 2] - u'0');
  return static_cast<uint8_t>(std::min(v, 255));
}

// [1#AAARRRGGGBBB] at p (whole form, "]" included).
bool ReadArgb(std::u16string_view s, int32_t p, engine::Color32& out) {
  // Three opening characters and twelve digits put the "]" at p + 15. Alpha is written first but
  // stored last: [1#128255064000] gives red 255, green 64, blue 0, alpha 128.
  if (p + 15 >= Len(s) || s[p + 15] != u']' || !AllDigits(s, p + 3, 12)) return false;
  out = {Three(s, p + 6), Three(s, p + 9), Three(s, p + 12), Three(s, p + 3)};
  return true;
}

// [2#RRRGGGBBB] at p.
bool ReadRgb(std::u16string_view s, int32_t p, engine::Color32& out) {
  if (p + 12 >= Len(s) || s[p + 12] != u']' || !AllDigits(s, p + 3, 9)) return false;
  out = {Three(s, p + 3), Three(s, p + 6), Three(s, p + 9), 255};
  return true;
}

// [RRGGBB] at p.
bool ReadHex(std::u16string_view s, int32_t p, engine::Color32& out) {
  if (p + 7 >= Len(s) || s[p + 7] != u']') return false;
  int v[6];
  for (int k = 0; k < 6; ++k)
    if ((v[k] = HexValue(s[p + 1 + k])) < 0) return false;
  out = {static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
         static_cast<uint8_t>(v[4] * 16 + v[5]), 255};
  return true;
}

bool IsPop(std::u16string_view s, int32_t p) { return p + 2 < Len(s) && s[p + 1] == u'-' && s[p + 2] == u']'; }

// True when fewer than three characters are left or the third is not "#". A false answer therefore
// proves that s[p + 1] and s[p + 2] exist, which the switches in LinkColorForm and ParseObject
// rely on.
bool OldFormPosition(std::u16string_view s, int32_t p) { return Len(s) - p < 3 || s[p + 2] != u'#'; }

// Colour forms allowed inside a link text. Answers the form's length (0: none) and what it does.
struct LinkForm {
  int32_t length = 0;
  bool pop = false;
  engine::Color32 color;
};

// Only describes the form; ParseLink applies it to the stack. Lengths count both brackets, and 0
// makes the caller show the "[" as link text, as happens to an icon form inside a link.
LinkForm LinkColorForm(std::u16string_view s, int32_t j) {
  LinkForm f;
  engine::Color32 c;
  if (OldFormPosition(s, j)) {
    if (IsPop(s, j)) return {3, true, {}};
    if (ReadHex(s, j, c)) return {8, false, c};
    return f;
  }
  switch (s[j + 1]) {
    case u'0':
      // The fourth character is taken without being looked at; the min keeps the length at 3 when
      // the link text ends right after "[0#".
      return {std::min<int32_t>(4, Len(s) - j), true, {}};
    case u'1':
      if (ReadArgb(s, j, c)) return {16, false, c};
      break;
    case u'2':
      if (ReadRgb(s, j, c)) return {13, false, c};
      break;
    default:
      break;
  }
  return f;
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Up to three ";"-separated decimal values from `at` to the next "]". `lenient`: a bad character
// stops the reading instead of failing it. Answers the index of the "]" or -1.
int32_t ReadNumbers(std::u16string_view s, int32_t at, bool lenient, int64_t (&v)[3]) {
  v[0] = v[1] = v[2] = 0;
  int idx = 0;
  bool seen = false, stopped = false;
  for (int32_t q = at; q < Len(s); ++q) {
    const char16_t c = s[q];
    // `seen` makes the strict reading want at least one digit or ";": "[4#]" fails, while "[6#]",
    // read leniently, gives three zeros.
    if (c == u']') return (seen || lenient) ? q : -1;
    // After a bad character the rest is passed over up to the "]": [6#12x;5] gives 12, 0, 0.
    if (stopped) continue;
    if (c == u';') {
      seen = true;
      ++idx;
    } else if (IsDigit(c)) {
      seen = true;
      // Values after the third are dropped. The sum is built in 64 bits and held at INT32_MAX, so
      // a long digit run cannot overflow.
      if (idx < 3) v[idx] = std::min<int64_t>(v[idx] * 10 + (c - u'0'), INT32_MAX);
    } else if (lenient) {
      stopped = true;
    } else {
      return -1;
    }
  }
  return -1;
}

// Decimal digits only in s[a, b); false for an empty or non-digit run.
bool ReadDecimal(std::u16string_view s, int32_t a, int32_t b, int64_t& out) {
  if (a >= b) return false;
  out = 0;
  for (int32_t q = a; q < b; ++q) {
    if (!IsDigit(s[q])) return false;
    out = std::min<int64_t>(out * 10 + (s[q] - u'0'), INT32_MAX);
  }
  return true;
}

}  // namespace

HUDTextParse& HUDTextParse::Instance() {
  static HUDTextParse inst;
  return inst;
}

HUDTextParse::HUDTextParse() : m_Sprites(kInitialUnits), LineHeight(kInitialUnits, 0), m_ValidChars(kInitialUnits, 0) {}

// Both tables grow together when either is full. A pushed unit adds at most one visible character,
// so this one check before a unit also makes room for its character.
void HUDTextParse::Reserve() {
  if (m_SpriteCount < static_cast<int32_t>(m_Sprites.size()) &&
      m_nCharCount < static_cast<int32_t>(m_ValidChars.size()))
    return;
  m_Sprites.resize(m_Sprites.size() * 2);
  m_ValidChars.resize(m_ValidChars.size() * 2);
}

// The reference lasts until the next call, since growing may move the table.
HUDCharInfo& HUDTextParse::NewUnit() {
  Reserve();
  return m_Sprites[m_SpriteCount++];
}

engine::Color32 HUDTextParse::GetLastColor() const {
  if (m_colors.size <= 0) return {255, 255, 255, 255};
  return m_colors.buffer[m_colors.size - 1];
}

// With an empty stack CustomColor keeps an old value, so readers must test bCustomColor first.
void HUDTextParse::SetLastColor(HUDCharInfo& unit) const {
  if (m_colors.size > 0) {
    unit.bCustomColor = true;
    unit.CustomColor = m_colors.buffer[m_colors.size - 1];
  } else {
    unit.bCustomColor = false;
  }
}

void HUDTextParse::PopColor() {
  if (m_colors.size > 0) m_colors.Pop();
}

void HUDTextParse::push_char(char16_t ch) {
  HUDCharInfo& u = NewUnit();
  u.CharType = UIFontUnitType::UnitType_Char;
  u.bChar = true;
  u.ch = ch;
  u.SpriteID = 0;
  SetLastColor(u);
  if (ch != u'\n') m_ValidChars[m_nCharCount++] = ch;
}

void HUDTextParse::push_enter() {
  HUDCharInfo& u = NewUnit();
  u.CharType = UIFontUnitType::UnitType_Enter;
  u.bChar = false;
  u.ch = u'\n';
  u.bCustomColor = false;
  u.SpriteID = 0;
}

void HUDTextParse::push_icon(int32_t id, int32_t w, int32_t h) {
  HUDCharInfo& u = NewUnit();
  u.CharType = UIFontUnitType::UnitType_Icon;
  u.bChar = false;
  u.bCustomColor = false;
  u.SpriteID = id;
  u.SpriteWidth = Clamp16(w);
  u.SpriteHeight = Clamp16(h);
}

void HUDTextParse::push_gif(int32_t id, int32_t w, int32_t h) {
  push_icon(id, w, h);
  m_Sprites[m_SpriteCount - 1].CharType = UIFontUnitType::UnitType_Gif;
}

void HUDTextParse::push_space(int32_t w, int32_t h) {
  HUDCharInfo& u = NewUnit();
  u.CharType = UIFontUnitType::UnitType_Space;
  u.bChar = false;
  u.bCustomColor = false;
  u.ch = 0;
  u.SpriteID = 0;
  u.SpriteWidth = Clamp16(w);
  u.SpriteHeight = Clamp16(h);
}

// Sets bChar like a plain glyph, so titles draw link text as ordinary characters. Line feeds go to
// m_ValidChars too, because ParseLink cuts the link's text out of that range.
void HUDTextParse::push_link_char(char16_t ch) {
  HUDCharInfo& u = NewUnit();
  u.CharType = UIFontUnitType::UnitType_Link;
  u.bChar = true;
  u.ch = ch;
  u.SpriteID = 0;
  SetLastColor(u);
  m_ValidChars[m_nCharCount++] = ch;
}

void HUDTextParse::ParseText(std::string_view utf8) { ParseText(std::u16string_view(hudtext::ToU16(utf8))); }

void HUDTextParse::ParseText(std::u16string_view text) {
  m_SpriteCount = 0;
  m_nCharCount = 0;
  m_szText.assign(text);
  // A colour left open by the last text must not tint this one.
  m_colors.Clear();
  m_CustomObj.clear();
  if (text.empty()) return;
  m_bCharDirty = false;
  // Walk our own copy: m_szText is replaced at the end.
  const std::u16string src(text);
  const std::u16string_view s(src);
  for (int32_t i = 0; i < Len(s); ++i) {
    const char16_t c = s[i];
    if (c == 0) continue;
    if (c == u'\n') {
      push_enter();
    } else if (c == u'\\') {
      // An escape takes its second character along. Before anything else the backslash stands for
      // itself and the next character is read normally, so a "[" after it still opens a form.
      if (i + 1 < Len(s)) {
        const char16_t n = s[i + 1];
        if (n == u'n') {
          push_enter();
          ++i;
        } else if (n == u'\\') {
          push_char(u'\\');
          ++i;
        } else {
          push_char(u'\\');
        }
      } else {
        push_char(u'\\');
      }
    } else if (c == u'[') {
      m_bCharDirty = true;
      const int32_t end = ParseObject(s, i);
      // -1 means nothing was pushed, so the "[" is shown from here: [4#x] comes out as "[#x]".
      if (end < 0) {
        push_char(u'[');
        i = i + 1;  // the character after "[" is skipped
      } else {
        i = end;
      }
    } else {
      push_char(c);
    }
  }
  // Without a "[" m_szText stays the input as given, escapes and line breaks included. Otherwise
  // the line breaks outside links are gone from it along with the mark-up.
  if (m_bCharDirty) m_szText.assign(m_ValidChars.data(), static_cast<size_t>(m_nCharCount));
}

bool HUDTextParse::TryParseOldColor(std::u16string_view s, int32_t& iStart) {
  const int32_t p = iStart;
  if (p < 0 || p >= Len(s) || s[p] != u'[') return false;
  if (IsPop(s, p)) {
    PopColor();
    iStart = p + 2;
    return true;
  }
  engine::Color32 c;
  if (ReadHex(s, p, c)) {
    PushColor(c);
    iStart = p + 7;
    return true;
  }
  return false;
}

// Only the twelve digits and the "]" are checked, so the caller must already know that "[1#"
// stands at iStart.
bool HUDTextParse::ParseLinkColorARGB(std::u16string_view s, int32_t& iStart) {
  engine::Color32 c;
  if (iStart < 0 || !ReadArgb(s, iStart, c)) return false;
  PushColor(c);
  iStart += 15;
  return true;
}

// Three kinds of answer: the form's last index, -1 with nothing pushed, or p itself when the "["
// is dealt with here and reading goes on right after it. So [ab] is shown whole.
int32_t HUDTextParse::ParseObject(std::u16string_view s, int32_t p) {
  if (OldFormPosition(s, p)) {
    int32_t at = p;
    if (TryParseOldColor(s, at)) return at;
    // Not a form: a "[" glyph, and reading goes on right after it.
    push_char(u'[');
    return p;
  }
  engine::Color32 c;
  switch (s[p + 1]) {
    case u'0':
      if (p + 3 < Len(s) && s[p + 3] == u']') {
        PopColor();
        return p + 3;
      }
      return -1;
    case u'1':
      if (!ReadArgb(s, p, c)) return -1;
      PushColor(c);
      return p + 15;
    case u'2':
      if (!ReadRgb(s, p, c)) return -1;
      PushColor(c);
      return p + 12;
    case u'4': {
      int64_t v[3];
      const int32_t q = ReadNumbers(s, p + 3, false, v);
      if (q < 0) return -1;
      push_icon(Clamp32(v[0]), Clamp32(v[1]), Clamp32(v[2]));
      return q;
    }
    case u'5': {
      const size_t q = s.find(u']', p + 3);
      if (q == std::u16string_view::npos) return -1;
      const std::string name = hudtext::ToUtf8(s.substr(p + 3, q - (p + 3)));
      push_icon(HudSpriteNameToID(name, "an icon [5#name] in a text"), 0, 0);
      return static_cast<int32_t>(q);
    }
    case u'6': {
      int64_t v[3];
      const int32_t q = ReadNumbers(s, p + 3, true, v);
      if (q < 0) return -1;
      push_gif(Clamp32(v[0]), Clamp32(v[1]), Clamp32(v[2]));
      return q;
    }
    case u'7':
      return ParseLink(s, p);
    case u'8': {
      const size_t q = s.find(u']', p + 3);
      if (q == std::u16string_view::npos) return -1;
      // The view is cut at the "]" so that a "-" later in the text cannot match. [8#20-5] gives 20
      // by 5, and [8#-5] fails on its empty width.
      const size_t dash = s.substr(0, q).find(u'-', p + 3);
      if (dash == std::u16string_view::npos) return -1;
      int64_t w = 0, h = 0;
      if (!ReadDecimal(s, p + 3, static_cast<int32_t>(dash), w) ||
          !ReadDecimal(s, static_cast<int32_t>(dash) + 1, static_cast<int32_t>(q), h))
        return -1;
      push_space(Clamp32(w), Clamp32(h));
      return static_cast<int32_t>(q);
    }
    case u'9':
      // Dropped "[": 9# and what follows read as text.
      return p;
    default:
      return -1;
  }
}

// [7#[FF0000]shop;U:open] yields the link text "shop", the description "open" and an underline.
// Colours pushed inside the link are not undone at its end and go on for the following text.
int32_t HUDTextParse::ParseLink(std::u16string_view s, int32_t p) {
  // The ";" is looked for first, anywhere after the "7#": the link text may hold "]" (and colour
  // forms) before it. Without one, the first "]" ends the link text.
  const size_t from = static_cast<size_t>(p) + 3;
  if (from > s.size()) return -1;
  const size_t semiAt = s.find(u';', from);
  const size_t closeAt = s.find(u']', semiAt == std::u16string_view::npos ? from : semiAt + 1);
  if (closeAt == std::u16string_view::npos) return -1;
  const int32_t semi = semiAt == std::u16string_view::npos ? -1 : static_cast<int32_t>(semiAt);
  const int32_t close = static_cast<int32_t>(closeAt);
  const int32_t textEnd = semi >= 0 ? semi : close;
  const std::u16string_view linkText = s.substr(p + 3, textEnd - (p + 3));
  std::u16string desc = semi >= 0 ? std::u16string(s.substr(semi + 1, close - semi - 1)) : std::u16string();
  UIHyperlinkType style = UIHyperlinkType::None;
  // The prefix needs at least one character after it, so "U:" alone stays the description. Another
  // letter before the ":" is cut off too but leaves the style None.
  if (desc.size() >= 3 && desc[1] == u':') {
    const char16_t k = desc[0];
    if (k == u'F' || k == u'f')
      style = UIHyperlinkType::Underline_Flash;
    else if (k == u'U' || k == u'u')
      style = UIHyperlinkType::Underline;
    desc.erase(0, 2);
  }
  // An index and not a pointer, as pushing may move m_ValidChars.
  const int32_t firstVisible = m_nCharCount;
  if (linkText.find(u'[') == std::u16string_view::npos) {
    for (char16_t ch : linkText) push_link_char(ch);
  } else {
    for (int32_t j = 0; j < Len(linkText); ++j) {
      if (linkText[j] == u'[') {
        const LinkForm f = LinkColorForm(linkText, j);
        if (f.length > 0) {
          if (f.pop)
            PopColor();
          else
            PushColor(f.color);
          // One less than the length, because the loop adds one.
          j += f.length - 1;
          continue;
        }
      }
      push_link_char(linkText[j]);
    }
  }
  UIFontCustomObject rec;
  rec.m_type = UIFontUnitType::UnitType_Link;
  rec.m_nIconID = 0;
  rec.m_szLink = hudtext::ToUtf8(
      std::u16string_view(m_ValidChars.data() + firstVisible, static_cast<size_t>(m_nCharCount - firstVisible)));
  rec.m_szCustomDesc = hudtext::ToUtf8(desc);
  rec.m_HyperlinkType = style;
  m_CustomObj.push_back(std::move(rec));
  return close;
}

std::string HUDTextParse::ValidText() const { return hudtext::ToUtf8(ValidChars()); }

}  // namespace emberlyn
