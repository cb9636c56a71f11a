/*
 * Turns a UTF-8 string into positioned quads: tags become per-character styles, the font supplies
 * glyph records, lines are broken on summed advances, and the quads are emitted line by line. The
 * arrays glyphs, info, found and advance in Populate share one index, and quads are emitted in
 * that same order. The preferred-size functions run the same layout on a scratch generator with
 * cutting switched off. Fonts found by name live in a process-wide cache that an engine reset
 * empties, so a pointer from it must not be kept across a reset.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

bool IsCjkBreakable(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

namespace {

struct Glyph {
  char32_t c;
  bool bold;
  Color32 color;
};

// Two hex digits make one channel, and alpha stays 255 when six digits are given: "ff8000" gives
// 255, 128, 0, 255. out is written after the last digit has been accepted, so a failed parse
// leaves it untouched.
bool ParseHex(std::u32string_view s, Color32& out) {
  if (s.size() != 6 && s.size() != 8) return false;
  uint8_t v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < s.size(); i += 2) {
    int b = 0;
    for (size_t k = 0; k < 2; ++k) {
      char32_t ch = s[i + k];
      int d = ch >= '0' && ch <= '9'   ? ch - '0'
              : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                       : -1;
      if (d < 0) return false;
      b = b * 16 + d;
    }
    v[i / 2] = static_cast<uint8_t>(b);
  }
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

// Names match exactly and in lower case, so "Red" fails and its tag stays in the text.
bool ParseColour(std::u32string_view s, Color32& out) {
  if (!s.empty() && s[0] == '#') return ParseHex(s.substr(1), out);
  static const std::map<std::u32string, Color32> names = {
      {U"red", {255, 0, 0, 255}},       {U"green", {0, 128, 0, 255}},     {U"blue", {0, 0, 255, 255}},
      {U"white", {255, 255, 255, 255}}, {U"black", {0, 0, 0, 255}},       {U"yellow", {255, 255, 0, 255}},
      {U"cyan", {0, 255, 255, 255}},    {U"magenta", {255, 0, 255, 255}}, {U"grey", {128, 128, 128, 255}}};
  auto it = names.find(std::u32string(s));
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

// The shown characters with their style; tags are taken out (when rich text is on) when they open
// and close properly, else they stay as text.
std::vector<Glyph> Parse(const std::u32string& text, bool rich, Color32 base) {
  std::vector<Glyph> out;
  out.reserve(text.size());
  // A stack of open colours. The base colour at the bottom is not popped, since a pop needs more
  // than one entry, so back() is valid throughout.
  std::vector<Color32> colours{base};
  // Nesting depth, not a flag: in "<b><b>x</b>y" the depth falls from 2 to 1 and y is still bold.
  int bold = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (rich && c == '<') {
      size_t close = text.find('>', i);
      if (close != std::u32string::npos) {
        std::u32string_view tag(text.data() + i + 1, close - i - 1);
        bool taken = true;
        Color32 col;
        if (tag == U"b") {
          ++bold;
        } else if (tag == U"/b" && bold > 0) {
          --bold;
        } else if (tag.substr(0, 6) == U"color=" && ParseColour(tag.substr(6), col)) {
          colours.push_back(col);
        } else if (tag == U"/color" && colours.size() > 1) {
          colours.pop_back();
        } else {
          // The '<' is then output as a plain character and scanning goes on right after it, so a
          // proper tag further along is still found.
          taken = false;
        }
        if (taken) {
          // The loop's own increment then steps past the '>'.
          i = close;
          continue;
        }
      }
    }
    out.push_back({c, bold > 0, colours.back()});
  }
  return out;
}

// Bold from a tag is added to the base style, so italic text becomes bold italic instead of losing
// its slant.
FontStyle StyleOf(FontStyle base, bool bold) {
  if (!bold) return base;
  return base == FontStyle::Italic || base == FontStyle::BoldAndItalic ? FontStyle::BoldAndItalic : FontStyle::Bold;
}

}  // namespace

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& s) {
  verts_.clear();
  lines_.clear();
  chars_.clear();
  shown_.clear();
  width_ = height_ = 0;
  Font* font = s.font;
  if (!font) return false;
  const int size = std::clamp(s.fontSize, 1, 512);
  std::vector<Glyph> glyphs = Parse(DecodeUtf8(text), s.richText, static_cast<Color32>(s.color));
  for (const Glyph& g : glyphs) shown_.push_back(g.c);

  // Glyph records, per style in use.
  std::u32string plain, bolded;
  // Requests go to the font per style, so the characters are split in two batches. Both requests
  // are made before the first glyph record is read below.
  for (const Glyph& g : glyphs) (g.bold ? bolded : plain).push_back(g.c);
  if (!plain.empty()) font->RequestCharactersInTexture(plain, size, s.fontStyle);
  if (!bolded.empty()) font->RequestCharactersInTexture(bolded, size, StyleOf(s.fontStyle, true));
  std::vector<CharacterInfo> info(glyphs.size());
  std::vector<bool> found(glyphs.size());
  std::vector<float> advance(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // A line break is not looked up. Like a character the font lacks, it gets advance 0 here and
    // an empty quad later.
    found[i] =
        glyphs[i].c != '\n' && font->GetCharacterInfo(glyphs[i].c, info[i], size, StyleOf(s.fontStyle, glyphs[i].bold));
    advance[i] = found[i] ? static_cast<float>(info[i].advance) : 0;
  }

  // Lines: [start, end) ranges of glyphs; `next` is where the following line starts.
  struct Line {
    size_t start, end;
    float width;
  };
  std::vector<Line> lines;
  const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
  const float maxWidth = s.generationExtents.x;
  size_t start = 0;
  float width = 0;
  // SIZE_MAX means that the current line has no break opportunity yet.
  size_t breakAt = SIZE_MAX;  // glyph index a line may end before
  bool breakIsSpace = false;
  float widthAtBreak = 0;
  // The loop runs one step past the last glyph to close the final line, so empty text still yields
  // one line of width 0.
  for (size_t i = 0; i <= glyphs.size(); ++i) {
    if (i == glyphs.size()) {
      lines.push_back({start, i, width});
      break;
    }
    char32_t c = glyphs[i].c;
    if (c == '\n') {
      lines.push_back({start, i, width});
      start = i + 1;
      width = 0;
      breakAt = SIZE_MAX;
      continue;
    }
    // i > start keeps at least one glyph on each line, so a box narrower than a glyph still makes
    // progress. A space does not start a wrap, it may hang over the edge. With advances of 10 and
    // a width of 45, "ab cde" overflows at d (40 + 10): the line ends before the space with width
    // 20, and the next one starts at c.
    if (wrap && i > start && width + advance[i] > maxWidth + 0.01f && c != ' ') {
      // Next to a CJK character the line can end right here; else at the last opportunity.
      const bool here = IsCjkBreakable(c) || IsCjkBreakable(glyphs[i - 1].c);
      // With breakAt cleared, the line ends at i and takes the running width.
      if (here) breakAt = SIZE_MAX;
      size_t end = breakAt != SIZE_MAX && breakAt > start ? breakAt : i;
      bool space = end == breakAt && breakIsSpace;
      float w = end == breakAt ? widthAtBreak : width;
      lines.push_back({start, end, w});
      start = space ? end + 1 : end;
      width = 0;
      // Glyphs between the break and i move to the new line, so their advances are summed again;
      // that of i itself is added at the bottom of the loop.
      for (size_t k = start; k < i; ++k) width += advance[k];
      breakAt = SIZE_MAX;
    }
    // Break opportunities: at a space (it is dropped), and on either side of a CJK character.
    if (c == ' ') {
      breakAt = i;
      breakIsSpace = true;
      widthAtBreak = width;
    } else if (IsCjkBreakable(c) || (i > start && IsCjkBreakable(glyphs[i - 1].c))) {
      if (i > start) {
        breakAt = i;
        breakIsSpace = false;
        widthAtBreak = width;
      }
    }
    width += advance[i];
  }

  const float lineHeight = static_cast<float>(font->lineHeight(size)) * s.lineSpacing;
  const float ascent = static_cast<float>(font->ascent(size));
  size_t shownLines = lines.size();
  if (s.verticalOverflow == VerticalWrapMode::Truncate) {
    // Lines that do not fit wholly are cut (the first line too when even it does not fit).
    size_t fit = static_cast<size_t>(std::max(0.0f, std::floor((s.generationExtents.y + 0.01f) / lineHeight)));
    // With extents 50 high and a line height of 20, two lines are shown and a third gets no
    // vertices.
    shownLines = std::min(shownLines, fit);
  }
  height_ = lineHeight * static_cast<float>(shownLines);
  for (size_t l = 0; l < shownLines; ++l) width_ = std::max(width_, lines[l].width);

  // Alignment inside the extents; the frame's origin is the pivot.
  const Vector2 ext = s.generationExtents;
  // With pivot 0.5, 0.5 and extents 100 by 100, left is -50 and top is 50.
  const float left = -s.pivot.x * ext.x, top = (1 - s.pivot.y) * ext.y;
  const int a = static_cast<int>(s.textAnchor);
  // The anchors are declared row by row, three to a row: LowerCenter is 7, giving column 1 and row
  // 2. Reordering the enum would break this.
  const int col = a % 3, row = a / 3;
  float y0 = top;
  // With top 50, extents 100 high and text 40 high, the middle row starts at 20 and the lower row
  // at -10.
  if (row == 1) y0 = top - (ext.y - height_) / 2;
  if (row == 2) y0 = top - (ext.y - height_);
  y0 = std::round(y0);

  verts_.reserve(glyphs.size() * 4);
  chars_.reserve(glyphs.size());
  size_t next = 0;  // next glyph to emit
  // Both paths push one character record and four vertices, which keeps vertex 4i tied to
  // character i. Calls must follow glyph order.
  auto emit = [&](size_t i, float penX, float baseline, bool visible) {
    UICharInfo ci;
    ci.cursorPos = {penX, baseline};
    ci.charWidth = advance[i];
    chars_.push_back(ci);
    const Color32 col32 = glyphs[i].color;
    if (!visible || !found[i]) {
      for (int k = 0; k < 4; ++k) verts_.push_back({{penX, baseline, 0}, col32, {}});
      return;
    }
    const CharacterInfo& g = info[i];
    float x0 = penX + static_cast<float>(g.minX), x1 = penX + static_cast<float>(g.maxX);
    float yb = baseline + static_cast<float>(g.minY), yt = baseline + static_cast<float>(g.maxY);
    verts_.push_back({{x0, yt, 0}, col32, g.uvTopLeft});
    verts_.push_back({{x1, yt, 0}, col32, g.uvTopRight});
    verts_.push_back({{x1, yb, 0}, col32, g.uvBottomRight});
    verts_.push_back({{x0, yb, 0}, col32, g.uvBottomLeft});
  };
  for (size_t l = 0; l < shownLines; ++l) {
    const Line& ln = lines[l];
    float x = left;
    if (col == 1) x = left + (ext.x - ln.width) / 2;
    if (col == 2) x = left + ext.x - ln.width;
    x = std::round(x);
    const float lineTop = y0 - lineHeight * static_cast<float>(l);
    // Extra line spacing is split evenly above and below the text: a font line height of 20 with
    // spacing 1.5 gives 30, so the ascent is measured from 5 below the line's top.
    const float baseline = std::round(lineTop - ascent - (lineHeight - static_cast<float>(font->lineHeight(size))) / 2);
    lines_.push_back({static_cast<int>(ln.start), lineHeight, lineTop, ln.width});
    // Characters skipped between lines (a dropped space, a line break) keep their place in the stream.
    for (; next < ln.start; ++next) emit(next, x, baseline, false);
    float pen = x;
    for (; next < ln.end; ++next) {
      emit(next, pen, baseline, true);
      pen += advance[next];
    }
  }
  if (shownLines == lines.size()) {
    // Trailing line breaks: empty quads at the end of the text.
    float baseline = lines_.empty() ? y0 : lines_.back().topY - ascent;
    for (; next < glyphs.size(); ++next) emit(next, left, baseline, false);
  }
  return true;
}

// Without wrapping, the result is the width of the longest run between line breaks, or 0 when
// there is no font.
float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator g;
  g.Populate(text, s);
  return g.textWidth();
}

// The caller's horizontal mode and width stay in force; truncation is turned off because it would
// limit the height to that of the box.
float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator g;
  g.Populate(text, s);
  return g.textHeight();
}

// ---------------------------------------------------------------- fonts by name

namespace {
struct FontCache {
  std::map<std::string, std::unique_ptr<Font>> fonts;
  // Names that failed to open, kept so that a missing family is searched for and warned about once
  // until the next reset.
  std::map<std::string, bool> missing;
  bool hooked = false;
};
FontCache& Cache() {
  static FontCache c;
  return c;
}
}  // namespace

const char* DefaultFontFamily() { return "WenQuanYi Micro Hei"; }

Font* FontByName(const std::string& family) {
  FontCache& c = Cache();
  // hooked stays true after a reset, so the hook is registered once per process. The cache keeps
  // ownership of the fonts it returns.
  if (!c.hooked) {
    c.hooked = true;
    Engine::OnReset(Engine::ResetOrder::Engine, "TextGenerator", [] {
      Cache().fonts.clear();
      Cache().missing.clear();
    });
  }
  const std::string name = family.empty() ? DefaultFontFamily() : family;
  auto it = c.fonts.find(name);
  if (it != c.fonts.end()) return it->second.get();
  if (c.missing.count(name)) return nullptr;
  std::string why;
  std::unique_ptr<Font> f = Font::FromFamily(name, &why);
  if (!f) {
    c.missing[name] = true;
    Debug::LogWarning("Font \"" + name + "\" is not installed: " + why);
    return nullptr;
  }
  Font* raw = f.get();
  c.fonts[name] = std::move(f);
  return raw;
}

}  // namespace engine
