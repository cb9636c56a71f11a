/*
 * Decides whether a screen point hits a graphic, and implements the image and text setters and the
 * text size estimates that layout reads. The fill and text setters return early on an equal value,
 * so only a real change marks the vertices dirty.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

bool Graphic::Raycast(Vector2 screenPoint) const {
  if (!isActiveAndEnabled() || !raycastTarget) return false;
  if (!RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint)) return false;
  // One refusal anywhere from this object up to the root rejects the hit; filters on disabled
  // components are not asked.
  for (GameObject* g = gameObject(); g; g = g->parent())
    for (auto* f : g->GetComponents<ICanvasRaycastFilter>()) {
      auto* c = dynamic_cast<Component*>(f);
      if (c && !c->isActiveAndEnabled()) continue;
      if (!f->IsRaycastLocationValid(screenPoint)) return false;
    }
  return true;
}

void Image::set_fillAmount(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  if (v == fillAmount_) return;
  fillAmount_ = v;
  SetVerticesDirty();
}

void Image::SetNativeSize() {
  if (spriteSize.x <= 0 || spriteSize.y <= 0) return;
  auto* rt = rectTransform();
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta(spriteSize);
  SetVerticesDirty();
}

namespace {
// Until text is measured with its font: half the font size per byte, one line per line break.
std::vector<size_t> LineLengths(const std::string& s) {
  // Starting with one empty line gives empty text the height of one line.
  std::vector<size_t> out{0};
  for (char c : s) {
    if (c == '\n')
      out.push_back(0);
    else
      ++out.back();
  }
  return out;
}
}  // namespace

float Text::preferredWidth() const {
  size_t longest = 0;
  for (size_t n : LineLengths(text_)) longest = std::max(longest, n);
  // With lines of 2 and 4 bytes at font size 14, the width is 4 * 14 * 0.5 = 28.
  return static_cast<float>(longest) * static_cast<float>(fontSize) * 0.5f;
}

float Text::preferredHeight() const {
  return static_cast<float>(LineLengths(text_).size()) * static_cast<float>(fontSize) * lineSpacing;
}

void Text::set_text(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  SetVerticesDirty();
}

}  // namespace engine
