/*
 * Keeps a process-wide list of canvases and fits root canvases to the screen. A canvas joins the
 * list on waking and leaves it when destroyed; drawing and hit testing both ask for the filtered,
 * sorted roots. The scaler turns the screen size into a factor and applies it to its rectangle.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {
std::vector<Canvas*>& Registry() {
  static std::vector<Canvas*> all;
  return all;
}
int g_nextOrder = 0;
}  // namespace

void Canvas::Awake() {
  CanvasDrawing::EnsureRegistered();
  order_ = g_nextOrder++;
  Registry().push_back(this);
}

void Canvas::OnDestroy() {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

bool Canvas::isRootCanvas() const {
  GameObject* go = gameObject();
  for (GameObject* p = go ? go->parent() : nullptr; p; p = p->parent())
    if (p->GetComponent<Canvas>()) return false;
  return true;
}

std::vector<Canvas*> Canvas::RootCanvasesInOrder() {
  std::vector<Canvas*> out;
  for (Canvas* c : Registry())
    if (Object::IsAlive(c) && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    // Wake order breaks ties, so the canvas that woke later is drawn on top.
    return a->order_ < b->order_;
  });
  return out;
}

// Blends in log space, so a doubled width and a halved height cancel out at a match of 0.5. With
// 800x600 as reference, a 1600x600 screen gives w = 1 and h = 0, and at 0.5 a factor of about
// 1.41.
float CanvasScaler::scaleFactor() const {
  if (uiScaleMode != ScaleMode::ScaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0)
    return 1;
  float w = std::log2(static_cast<float>(Screen::width) / referenceResolution.x);
  float h = std::log2(static_cast<float>(Screen::height) / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::pow(2.0f, w + (h - w) * m);
}

void CanvasScaler::Apply() {
  GameObject* go = gameObject();
  if (!go || go->parent()) return;  // only a root canvas is scaled
  float s = scaleFactor();
  // A screen side of zero makes a logarithm infinite; the rectangle then stays as it was.
  if (!(s > 0) || !std::isfinite(s)) return;
  auto* rt = RectTransform::Of(go);
  float sw = static_cast<float>(Screen::width), sh = static_cast<float>(Screen::height);
  // Size times scale gives back the screen: 1600 pixels at factor 2 are 800 units.
  rt->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {sw / s, sh / s}, {0, 0});
  go->localScale = {s, s, 1};
}

}  // namespace engine
