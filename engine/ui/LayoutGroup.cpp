/*
 * Computes preferred sizes and places children by them. PreferredSizeOf asks the layout elements
 * on an object; a layout group is one itself and answers by asking its children, so nested groups
 * are measured recursively. SetLayout then applies the sizes, and the rebuilder runs this over a
 * whole tree from the leaves up.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
float Axis(Vector2 v, int a) { return a == 0 ? v.x : v.y; }
}  // namespace

Vector2 PreferredSizeOf(const GameObject* go) {
  Vector2 size = go->GetComponent<RectTransform>() ? go->GetComponent<RectTransform>()->size() : Vector2{};
  // Starting at -1 lets unset (negative) values lose to any real one. An axis nobody sets falls
  // back to the object's own size, separately from the other axis.
  float w = -1, h = -1;
  for (auto* e : go->GetComponents<ILayoutElement>()) {
    auto* c = dynamic_cast<Component*>(e);
    if (c && !c->enabled()) continue;
    w = std::max(w, e->preferredWidth());
    h = std::max(h, e->preferredHeight());
  }
  return {w >= 0 ? w : size.x, h >= 0 ? h : size.y};
}

float HorizontalOrVerticalLayoutGroup::Preferred(int axis) const {
  float total = axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
  float along = 0, across = 0;
  int n = 0;
  for (GameObject* ch : gameObject()->children()) {
    if (!ch->activeSelf()) continue;
    Vector2 p = PreferredSizeOf(ch);
    along += Axis(p, axis_);
    across = std::max(across, Axis(p, axis_ == 0 ? 1 : 0));
    ++n;
  }
  // Three children of 20 with spacing 2 and padding 5 at both ends need 10 + 60 + 4 = 74. The max
  // keeps the spacing at zero when there are no children.
  if (axis == axis_) return total + along + spacing * static_cast<float>(std::max(n - 1, 0));
  return total + across;
}

void HorizontalOrVerticalLayoutGroup::SetLayout() {
  dirty_ = false;
  float pos = axis_ == 0 ? padding.left : padding.top;
  for (GameObject* ch : gameObject()->children()) {
    if (!ch->activeSelf()) continue;
    RectTransform* rt = RectTransform::Of(ch);
    Vector2 p = PreferredSizeOf(ch);
    Vector2 size = rt->size();
    if (childControlWidth) size.x = p.x;
    if (childControlHeight) size.y = p.y;
    // The offset is negated on y because children go down from the parent's top-left corner.
    rt->Set({0, 1}, {0, 1}, {0, 1}, size, axis_ == 0 ? Vector2{pos, -padding.top} : Vector2{padding.left, -pos});
    pos += Axis(size, axis_) + spacing;
  }
}

void ContentSizeFitter::SetLayout() {
  RectTransform* rt = RectTransform::Of(gameObject());
  Vector2 p = PreferredSizeOf(gameObject());
  if (horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, p.x);
  if (verticalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, p.y);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (!rect) return;
  GameObject* go = rect->gameObject();
  for (GameObject* ch : go->children())
    if (ch->activeSelf()) ForceRebuildLayoutImmediate(RectTransform::Of(ch));
  // Groups run before fitters, so the children are placed before this object takes its own fitted
  // size.
  for (auto* g : go->GetComponents<HorizontalOrVerticalLayoutGroup>()) g->SetLayout();
  for (auto* f : go->GetComponents<ContentSizeFitter>()) f->SetLayout();
}

}  // namespace engine
