#pragma once
// The immediate-mode GUI pass for tools and debug overlays. Once per frame, after the camera has
// rendered, the engine calls every started component's OnGUI; the calls below lay out and record
// elements (screen coordinates with the origin at the top left, y down, after GUI::matrix) and answer
// input injected for this pass. The record is what tests inspect and what the rasteriser draws on top
// of the frame: an overlay pass (after the canvases) draws the last pass's record, each element's
// background as a solid rectangle and its text through the GUI font. A frame drawn in the camera
// step therefore shows the record of the previous frame's GUI pass.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Types.h"

namespace engine {

class Font;
class Rasterizer;

struct GUIStyle {
  Color textColor{1, 1, 1, 1};
  int fontSize = 14;
  bool background = true;  // false: text only
  Color backgroundColor{0.2f, 0.2f, 0.2f, 0.85f};
};

struct GUISkin {
  GUIStyle label{Color(1, 1, 1, 1), 14, false, Color(0, 0, 0, 0)};
  GUIStyle button{Color(1, 1, 1, 1), 14, true, Color(0.3f, 0.3f, 0.35f, 0.9f)};
  GUIStyle window{Color(1, 1, 1, 1), 14, true, Color(0.1f, 0.1f, 0.12f, 0.85f)};
};

class GUI {
 public:
  enum class Kind { Label, Button, Window };
  struct Element {
    Kind kind;
    Rect rect;  // on the screen, the matrix applied
    std::string text;
    GUIStyle style;
    int windowId = -1;  // the window it lies in, or -1
  };

  static GUISkin* skin();  // never null: the built-in skin unless one was set
  static void set_skin(GUISkin* s);
  static inline Matrix4x4 matrix = Matrix4x4::identity();

  static void Label(Rect position, const std::string& text, const GUIStyle* style = nullptr);
  // True when an injected press of this pass lies on the button.
  static bool Button(Rect position, const std::string& text, const GUIStyle* style = nullptr);
  // A movable window: `content` runs inside it (layout calls place elements below its title bar);
  // returns the window's rectangle after this pass's drags.
  static Rect Window(int id, Rect clientRect, const std::function<void(int)>& content, const std::string& title);
  // Inside a window's content: an injected drag that starts in `band` (window coordinates) moves it.
  static void DragWindow(Rect band);

  // Tests and tools: input for the next GUI pass, at screen points with the origin at the bottom left
  // (the event system's convention; converted here).
  static void InjectPress(Vector2 screenPoint);
  static void InjectDrag(Vector2 fromScreen, Vector2 toScreen);

  // What the last pass recorded.
  static const std::vector<Element>& elements();
  // Engine use: around the OnGUI calls of one frame.
  static void BeginPass();
  static void EndPass();
  static bool inPass();
  static void Reset();

  // Drawing the record (the overlay pass does this for every drawn frame). Labels are drawn from
  // their left edge, buttons and window titles centred; texts are centred vertically.
  static void Draw(Rasterizer& r);
  // The font texts are drawn with; null (the default) loads kFontFamily on first need. A text
  // without a font is not drawn (its background is).
  static void set_font(Font* font);
  static Font* font();
  static constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
  // The overlay order of the GUI pass: after every canvas.
  static constexpr int kOverlayOrder = 1000;
};

// Vertical layout inside a window's content.
class GUILayout {
 public:
  static void Space(float pixels);
  static bool Button(const std::string& text, float width, float height, const GUIStyle* style = nullptr);
  static void Label(const std::string& text, float width, float height, const GUIStyle* style = nullptr);
};

}  // namespace engine
