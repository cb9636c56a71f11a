/*
 * An immediate-mode GUI: calls made between BeginPass and EndPass record what to show and answer
 * at once from queued input. EndPass publishes the recording, which Draw paints as an overlay
 * until the next pass replaces it. Everything but the matrix sits in one state object behind S().
 * Callers lay out in GUI space with y down; the matrix maps that to the screen when an element is
 * recorded, and presses and drags are mapped back for testing.
 */
#include "engine/ui/Gui.h"

#include <algorithm>
#include <utility>

#include <memory>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/font/Font.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/Shader.h"

namespace engine {

namespace {

constexpr float kTitleBar = 20;  // window content starts below its title
constexpr float kPadding = 4;
constexpr float kSpacing = 2;

struct Drag {
  Vector2 from, to;  // GUI points (top-left origin)
  bool used = false;
};

// One open window on the stack. cursorY is the next layout row, relative to the window's top, and
// moved sums the drags taken during this pass.
struct WindowFrame {
  int id;
  Rect rect;  // in GUI space (before the matrix)
  float cursorY;
  Vector2 moved;
};

struct State {
  GUISkin builtIn;
  GUISkin* skin = nullptr;
  std::vector<GUI::Element> recording, last;
  std::vector<Vector2> presses;
  std::vector<Drag> drags;
  std::vector<WindowFrame> windows;
  bool inPass = false;
  bool hooked = false;
  // Drawing.
  Font* font = nullptr;
  std::unique_ptr<Font> ownFont;
  bool fontTried = false;
  Handle<Material> solid, text;
};

// The first use registers the reset and overlay hooks. hooked is set before registering, so
// entering S() again meanwhile would not register twice.
State& S() {
  static State s;
  if (!s.hooked) {
    s.hooked = true;
    Engine::OnReset(Engine::ResetOrder::Engine, "Gui", [] { GUI::Reset(); });
    Graphics::AddOverlay(
        GUI::kOverlayOrder, [](Rasterizer& r) { GUI::Draw(r); }, true);
  }
  return s;
}

// On a screen 600 high, a point at y = 580 becomes 20 from the top.
Vector2 ToGui(Vector2 screen) { return {screen.x, static_cast<float>(Screen::height) - screen.y}; }

// GUI space -> screen (still top-left origin) through the matrix.
Rect Apply(Rect r) {
  // Two opposite corners are mapped and the result stays axis-aligned, which suits a matrix that
  // scales and moves.
  const Vector3 a = GUI::matrix.MultiplyPoint3x4(Vector3(r.x, r.y, 0));
  const Vector3 b = GUI::matrix.MultiplyPoint3x4(Vector3(r.xMax(), r.yMax(), 0));
  return Rect::MinMaxRect(a.x, a.y, b.x, b.y);
}

// A screen-space GUI point back into GUI space.
Vector2 Unapply(Vector2 p) {
  const Vector3 q = GUI::matrix.inverse().MultiplyPoint3x4(Vector3(p.x, p.y, 0));
  return {q.x, q.y};
}

// Inside a window, positions are relative to it.
Rect Place(Rect r) {
  State& s = S();
  if (s.windows.empty()) return r;
  // Relative to the innermost window: with that window at (100, 50), a control at (4, 20) lands at
  // (104, 70).
  const WindowFrame& w = s.windows.back();
  return Rect(w.rect.x + r.x, w.rect.y + r.y, r.width, r.height);
}

void Record(GUI::Kind kind, Rect guiRect, const std::string& text, const GUIStyle& style) {
  State& s = S();
  if (!s.inPass) return;
  // The matrix is applied now, so changing it later in the pass does not move this element.
  // Outside a window the id is -1.
  s.recording.push_back({kind, Apply(guiRect), text, style, s.windows.empty() ? -1 : s.windows.back().id});
}

}  // namespace

GUISkin* GUI::skin() {
  State& s = S();
  return s.skin ? s.skin : &s.builtIn;
}
void GUI::set_skin(GUISkin* sk) { S().skin = sk; }

void GUI::Label(Rect position, const std::string& text, const GUIStyle* style) {
  Record(Kind::Label, Place(position), text, style ? *style : skin()->label);
}

bool GUI::Button(Rect position, const std::string& text, const GUIStyle* style) {
  State& s = S();
  const Rect r = Place(position);
  Record(Kind::Button, r, text, style ? *style : skin()->button);
  if (!s.inPass) return false;
  // A press is consumed by the first button call that contains it, so one press triggers one
  // button. Returning right after the erase keeps the index from being used on the shortened list.
  // The press is mapped back here because the matrix may differ between calls.
  for (size_t i = 0; i < s.presses.size(); ++i) {
    if (r.Contains(Unapply(s.presses[i]))) {
      s.presses.erase(s.presses.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

Rect GUI::Window(int id, Rect clientRect, const std::function<void(int)>& content, const std::string& title) {
  State& s = S();
  // Recorded before the content, so the window's background is drawn behind its controls.
  Record(Kind::Window, clientRect, title, skin()->window);
  s.windows.push_back({id, clientRect, kTitleBar, Vector2(0, 0)});
  if (content) content(id);
  // Read only after the content has run, since DragWindow changes the entry on the stack. The
  // caller keeps a drag by passing the returned rectangle in the next pass.
  WindowFrame w = s.windows.back();
  s.windows.pop_back();
  return Rect(clientRect.x + w.moved.x, clientRect.y + w.moved.y, clientRect.width, clientRect.height);
}

// The band is relative to the window. A drag starting inside it is taken once: from (110, 55) to
// (140, 75) adds (30, 20). Both ends are mapped back first, so a scaled matrix still moves the
// window in GUI units.
void GUI::DragWindow(Rect band) {
  State& s = S();
  if (s.windows.empty() || !s.inPass) return;
  WindowFrame& w = s.windows.back();
  const Rect onScreen(w.rect.x + band.x, w.rect.y + band.y, band.width, band.height);
  for (Drag& d : s.drags) {
    if (d.used) continue;
    const Vector2 from = Unapply(d.from), to = Unapply(d.to);
    if (!onScreen.Contains(from)) continue;
    d.used = true;
    w.moved = Vector2(w.moved.x + to.x - from.x, w.moved.y + to.y - from.y);
  }
}

// Input queued before a pass survives BeginPass, which clears the recording but not the presses
// and drags.
void GUI::InjectPress(Vector2 screenPoint) { S().presses.push_back(ToGui(screenPoint)); }
void GUI::InjectDrag(Vector2 fromScreen, Vector2 toScreen) {
  S().drags.push_back({ToGui(fromScreen), ToGui(toScreen)});
}

const std::vector<GUI::Element>& GUI::elements() { return S().last; }

void GUI::BeginPass() {
  State& s = S();
  s.recording.clear();
  s.windows.clear();
  s.inPass = true;
}

void GUI::EndPass() {
  State& s = S();
  s.inPass = false;
  s.windows.clear();
  s.last = std::move(s.recording);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  s.recording.clear();
  s.presses.clear();  // input is for one pass
  s.drags.clear();
}

bool GUI::inPass() { return S().inPass; }

// The hook flag, the loaded font and the materials are kept, so hooks are not registered again and
// the family is not loaded again.
void GUI::Reset() {
  State& s = S();
  s.skin = nullptr;
  s.builtIn = GUISkin{};
  s.recording.clear();
  s.last.clear();
  s.presses.clear();
  s.drags.clear();
  s.windows.clear();
  s.inPass = false;
  s.font = nullptr;  // a font set by a test is gone with its world; the built-in one stays
  matrix = Matrix4x4::identity();
}

void GUI::set_font(Font* f) { S().font = f; }

Font* GUI::font() {
  State& s = S();
  if (s.font) return s.font;
  // The family is tried once; if that fails, later calls return null without trying again.
  if (!s.ownFont && !s.fontTried) {
    s.fontTried = true;
    s.ownFont = Font::FromFamily(kFontFamily);
  }
  return s.ownFont.get();
}

namespace {

Material* MaterialOf(Handle<Material>& slot, const char* shader) {
  // Made on first use, and made again if the material has since been destroyed.
  if (!slot) slot = Material::Create(Shader::Find(shader), shader);
  return slot.get();
}

// A rectangle in GUI space (top-left origin, y down) as two screen triangles (bottom-left origin).
void Quad(Rasterizer& r, const Material* m, const Texture2D* tex, float x0, float y0, float x1, float y1, Vector2 uv0,
          Vector2 uv1, Color32 c, const Rect* clip) {
  // Flips y for the rasterizer: on a target 600 high, y from 20 to 40 becomes 560 to 580. uv0 goes
  // to the bottom-left corner.
  const float H = static_cast<float>(r.target().height);
  const ScreenVertex v[4] = {{{x0, H - y1}, {uv0.x, uv0.y}, c},
                             {{x1, H - y1}, {uv1.x, uv0.y}, c},
                             {{x1, H - y0}, {uv1.x, uv1.y}, c},
                             {{x0, H - y0}, {uv0.x, uv1.y}, c}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  r.DrawScreenTriangles(v, 4, idx, 6, m, tex, clip);
}

void DrawText(Rasterizer& r, Font& font, const GUI::Element& e, bool centred) {
  const int size = e.style.fontSize > 0 ? e.style.fontSize : 14;
  // Glyphs are requested before their metrics and texture coordinates are read below.
  font.RequestCharactersInTexture(e.text, size);
  const std::u32string chars = DecodeUtf8(e.text);
  CharacterInfo info;
  int width = 0;
  // Skips characters without glyph data, as the drawing loop does, so the measured width matches
  // what is drawn.
  for (char32_t c : chars)
    if (font.GetCharacterInfo(c, info, size)) width += info.advance;
  // A text 40 wide centred in a rectangle at x = 10 with width 100 starts at 40. Labels start 2
  // pixels in from the left.
  const float left = centred ? e.rect.x + (e.rect.width - static_cast<float>(width)) * 0.5f : e.rect.x + 2;
  // The baseline puts the line's ascent and descent around the rectangle's middle (y down here).
  const float baseline = e.rect.y + e.rect.height * 0.5f + (font.ascent(size) + font.descent(size)) * 0.5f;
  const Material* m = MaterialOf(S().text, "Unlit/HUDFont");
  const Color32 c = static_cast<Color32>(e.style.textColor);
  const float H = static_cast<float>(r.target().height);
  const Rect clip(e.rect.x, H - e.rect.yMax(), e.rect.width, e.rect.height);
  float pen = left;
  for (char32_t ch : chars) {
    if (!font.GetCharacterInfo(ch, info, size)) continue;
    // A glyph without area, such as a space, just advances the pen.
    if (info.glyphWidth > 0 && info.glyphHeight > 0)
      Quad(r, m, font.texture(), pen + info.minX, baseline - info.maxY, pen + info.maxX, baseline - info.minY,
           info.uvBottomLeft, info.uvTopRight, c, &clip);
    pen += info.advance;
  }
}

}  // namespace

void GUI::Draw(Rasterizer& r) {
  State& s = S();
  if (s.last.empty()) return;
  const Material* solid = MaterialOf(s.solid, "Unlit/FillSolid");
  for (const Element& e : s.last) {
    if (e.style.background && e.style.backgroundColor.a > 0)
      Quad(r, solid, nullptr, e.rect.x, e.rect.y, e.rect.xMax(), e.rect.yMax(), {0, 0}, {1, 1},
           static_cast<Color32>(e.style.backgroundColor), nullptr);
    if (e.text.empty()) continue;
    // Without a font the backgrounds are still drawn and the text is left out.
    if (Font* f = font()) {
      GUI::Element shown = e;
      // Works on a copy, so the published element keeps its full height. The minimum covers
      // windows lower than the title bar.
      if (e.kind == Kind::Window) shown.rect.height = std::min(e.rect.height, kTitleBar);  // the title bar
      DrawText(r, *f, shown, e.kind != Kind::Label);
    }
  }
}

void GUILayout::Space(float pixels) {
  State& s = S();
  if (!s.windows.empty()) s.windows.back().cursorY += pixels;
}

namespace {
// Rows are relative to the window, because GUI::Button and GUI::Label add its origin. The first
// row starts at 20, below the title; after a control 30 high the next starts at 52. Outside a
// window there is no cursor, so the slot stays at the top-left corner.
Rect NextSlot(float width, float height) {
  State& s = S();
  if (s.windows.empty()) return Rect(kPadding, kPadding, width, height);
  WindowFrame& w = s.windows.back();
  Rect r(kPadding, w.cursorY, width, height);
  w.cursorY += height + kSpacing;
  return r;
}
}  // namespace

bool GUILayout::Button(const std::string& text, float width, float height, const GUIStyle* style) {
  return GUI::Button(NextSlot(width, height), text, style);
}

void GUILayout::Label(const std::string& text, float width, float height, const GUIStyle* style) {
  GUI::Label(NextSlot(width, height), text, style);
}

}  // namespace engine
