#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

bool Graphic::Raycast(Vector2 screenPoint) const {
  if (!isActiveAndEnabled() || !raycastTarget) return false;
  if (!RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint)) return false;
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

void Text::set_text(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  SetVerticesDirty();
}

}  // namespace engine
