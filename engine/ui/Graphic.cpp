/*
 * Decides whether a screen point hits an element and turns elements into meshes. UpdateGeometry
 * drives the drawing side: the virtual OnPopulateMesh writes quads for the plain, image or text
 * case, modifiers alter them, and the canvas renderer receives the result. Setters mark vertices
 * dirty when a value really changes, and text also does so when its font reports a rebuilt
 * texture.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

bool Graphic::Raycast(Vector2 screenPoint) const {
  if (!isActiveAndEnabled() || !raycastTarget) return false;
  if (!RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint)) return false;
  for (GameObject* g = gameObject(); g; g = g->parent())
    for (auto* f : g->GetComponents<ICanvasRaycastFilter>()) {
      // The filter interface is not a Component, so a cross-cast is needed to see whether it is
      // switched off. Disabled filters have no say.
      auto* c = dynamic_cast<Component*>(f);
      if (c && !c->isActiveAndEnabled()) continue;
      if (!f->IsRaycastLocationValid(screenPoint)) return false;
    }
  return true;
}

void Graphic::Awake() {
  RectTransform::Of(gameObject());
  gameObject()->GetOrAddComponent<CanvasRenderer>();
}

// Although const, this can add a component to the object when the renderer is not there.
CanvasRenderer* Graphic::canvasRenderer() const { return gameObject()->GetOrAddComponent<CanvasRenderer>(); }

namespace {
void AddRectQuad(VertexHelper& vh, Rect r, Color32 c, Rect uv) {
  // Corners run top-left, top-right, bottom-right, bottom-left, each paired with the matching
  // texture corner.
  UIVertex q[4] = {{{r.x, r.yMax(), 0}, c, {uv.x, uv.yMax()}},
                   {{r.xMax(), r.yMax(), 0}, c, {uv.xMax(), uv.yMax()}},
                   {{r.xMax(), r.y, 0}, c, {uv.xMax(), uv.y}},
                   {{r.x, r.y, 0}, c, {uv.x, uv.y}}};
  vh.AddUIVertexQuad(q);
}
}  // namespace

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  AddRectQuad(vh, rectTransform()->rect(), static_cast<Color32>(color), {0, 0, 1, 1});
}

void Graphic::UpdateGeometry() {
  VertexHelper vh;
  OnPopulateMesh(vh);
  // A modifier may destroy this graphic. The handle is tested after each one, before members are
  // touched again.
  Handle<Graphic> self(this);
  for (auto* m : gameObject()->GetComponents<IMeshModifier>()) {
    auto* c = dynamic_cast<Component*>(m);
    if (c && !c->isActiveAndEnabled()) continue;
    m->ModifyMesh(vh);
    if (!self) return;
  }
  CanvasRenderer* cr = canvasRenderer();
  cr->SetMesh(vh);
  cr->SetMaterial(material ? material.get() : CanvasDrawing::defaultMaterial(), mainTextureForDraw());
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = rectTransform()->rect();
  Rect uv{0, 0, 1, 1};
  if (type == Type::Filled && fillAmount_ < 1) {
    // An empty fill leaves the cleared mesh without a quad; a full one skips this block and draws
    // the whole rectangle.
    if (fillAmount_ <= 0) return;
    const float f = fillAmount_;
    if (fillMethod == FillMethod::Horizontal) {
      float w = r.width * f;
      // Texture and rectangle are cut alike, so the picture is cropped, not squeezed. Width 200 at
      // 0.25 from the right gives w = 50, x moved by 150, and uv from 0.75 with width 0.25. The
      // shift needs the full width, so it comes before the width is replaced.
      if (fillOrigin == 1) {
        r.x += r.width - w;
        uv.x = 1 - f;
      }
      r.width = w;
      uv.width = f;
    } else {
      float h = r.height * f;
      if (fillOrigin == 1) {
        r.y += r.height - h;
        uv.y = 1 - f;
      }
      r.height = h;
      uv.height = f;
    }
  }
  AddRectQuad(vh, r, static_cast<Color32>(color), uv);
}

void Image::set_fillAmount(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  // Compared after clamping, so setting 1.5 on a full image marks nothing dirty.
  if (v == fillAmount_) return;
  fillAmount_ = v;
  SetVerticesDirty();
}

void Image::SetNativeSize() {
  if (spriteSize.x <= 0 || spriteSize.y <= 0) return;
  auto* rt = rectTransform();
  // With both anchors at one point the parent's size no longer contributes, and sizeDelta is the
  // element's size itself.
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta(spriteSize);
  SetVerticesDirty();
}

float Text::preferredWidth() const { return TextGenerator::GetPreferredWidth(text_, GetGenerationSettings({0, 0})); }

float Text::preferredHeight() const {
  return TextGenerator::GetPreferredHeight(text_, GetGenerationSettings(rectTransform()->size()));
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextGenerationSettings s;
  s.font = fontObject();
  s.fontSize = fontSize;
  s.fontStyle = fontStyle;
  s.lineSpacing = lineSpacing;
  s.richText = supportRichText;
  s.textAnchor = alignment;
  s.horizontalOverflow = horizontalOverflow;
  s.verticalOverflow = verticalOverflow;
  s.generationExtents = extents;
  s.pivot = rectTransform()->pivot();
  s.color = color;
  return s;
}

const TextGenerator& Text::cachedTextGenerator() {
  const TextGenerationSettings settings = GetGenerationSettings(rectTransform()->size());
  // Subscribing before the layout means a font texture rebuild during Populate is heard too.
  WatchFont(settings.font);
  generator_.Populate(text_, settings);
  return generator_;
}

void Text::WatchFont(Font* f) {
  // An id of 0 means not subscribed. A copied text starts that way and subscribes at its first
  // layout.
  if (f == watch_.font.get() && (!f || watch_.id != 0)) return;
  if (Font* old = watch_.font.get()) old->RemoveTextureRebuiltListener(watch_.id);
  watch_.font.reset();
  watch_.id = 0;
  if (!f) return;
  watch_.font = f;
  const Handle<Text> self(this);
  // The listener captures a handle rather than this, so a call after the text is gone does
  // nothing.
  watch_.id = f->AddTextureRebuiltListener([self](Font&) {
    if (Text* t = self.get()) t->SetVerticesDirty();
  });
}

void Text::OnDestroy() {
  if (Font* f = watch_.font.get()) f->RemoveTextureRebuiltListener(watch_.id);
  watch_.font.reset();
  watch_.id = 0;
  Graphic::OnDestroy();
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  const TextGenerator& g = cachedTextGenerator();
  const auto& v = g.verts();
  // Vertices come in fours. Testing i + 3 drops an incomplete group and copes with an empty list.
  for (size_t i = 0; i + 3 < v.size(); i += 4) vh.AddUIVertexQuad(&v[i]);
}

Texture2D* Text::mainTextureForDraw() const {
  Font* f = fontObject();
  return f ? f->texture() : nullptr;
}

void Text::set_text(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  SetVerticesDirty();
}

}  // namespace engine
