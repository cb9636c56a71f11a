#pragma once
// Lays text out with an engine font: line breaking, alignment, overflow, line spacing and the rich
// text tags <b>...</b> and <color=#rrggbb[aa]>...</color> (also colour names: red, green, blue,
// white, black, yellow, cyan, magenta, grey). Tags that are not these stay as text.
//
// Output: four vertices per character of the shown text (the text without its tags), in the order
// top left, top right, bottom right, bottom left, so character i owns vertices 4i .. 4i + 3; line
// breaks and characters the font lacks get empty quads. Lines cut off by vertical truncation give no
// vertices. Positions are in the element's frame (relative to its pivot), y up.
//
// Breaking: a line that would pass the width breaks after its last space (the space is dropped) or
// at the last boundary next to a CJK character (ideographs, kana, full-width forms and their
// punctuation can break anywhere); a word longer than a line breaks where it meets the edge.
#include <string>
#include <string_view>
#include <vector>

#include "engine/font/Font.h"
#include "engine/math/Types.h"

namespace engine {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector2 uv0;
};

struct UILineInfo {
  int startCharIdx = 0;  // first character of the line in the shown text
  float height = 0;      // line height (font line height x line spacing)
  float topY = 0;        // top of the line in the element's frame
  float width = 0;       // advance width of the line's characters
};

struct UICharInfo {
  Vector2 cursorPos;  // pen position on the baseline
  float charWidth = 0;
};

struct TextGenerationSettings {
  Font* font = nullptr;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  bool richText = true;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  Vector2 generationExtents{100, 100};
  Vector2 pivot{0.5f, 0.5f};
  Color color{1, 1, 1, 1};
};

class TextGenerator {
 public:
  // Lays the text out; false when there is no font.
  bool Populate(std::string_view text, const TextGenerationSettings& settings);

  const std::vector<UIVertex>& verts() const { return verts_; }
  const std::vector<UILineInfo>& lines() const { return lines_; }
  const std::vector<UICharInfo>& characters() const { return chars_; }
  int characterCount() const { return static_cast<int>(chars_.size()); }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // The shown text (tags removed) as code points.
  const std::u32string& shownText() const { return shown_; }
  // Width of the widest line and height of every line, as laid out.
  float textWidth() const { return width_; }
  float textHeight() const { return height_; }

  // Size the text needs: unwrapped width; height when wrapped in the settings' width.
  static float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
  static float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

 private:
  std::vector<UIVertex> verts_;
  std::vector<UILineInfo> lines_;
  std::vector<UICharInfo> chars_;
  std::u32string shown_;
  float width_ = 0, height_ = 0;
};

// Whether a line may break before or after this character without a space.
bool IsCjkBreakable(char32_t c);

// Engine fonts by family name, opened on first use and kept until Engine::Reset; null when the
// family is not installed. "" gives the default UI font.
Font* FontByName(const std::string& family);
// The family of the default UI font (a CJK-capable one).
const char* DefaultFontFamily();

}  // namespace engine
