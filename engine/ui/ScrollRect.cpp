/*
 * Scrolls a content rectangle inside a view and keeps optional scrollbars in step with it. Drag
 * and wheel handlers compute a wanted anchored position, CalculateOffset says how far that leaves
 * the view uncovered, and SetContentAnchoredPosition writes the result. LateUpdate then runs the
 * spring or inertia, compares bounds and position with those of the previous late hook, and on a
 * change refreshes the bars and raises the event. In the other direction, a bar's value change
 * reaches the content through the listener HookBar installs, which calls SetNormalizedPosition.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector3& v, int axis) { return axis == 0 ? v.x : v.y; }

// Critically damped spring towards target, reaching it in about smoothTime seconds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  // A rational approximation of exp(-x), the decay of the spring over this step.
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // No overshoot past the target.
  if ((target - current > 0) == (out > target)) {
    out = target;
    velocity = dt > 0 ? (out - target) / dt : 0;
  }
  return out;
}
}  // namespace

// ---------------------------------------------------------------- Scrollbar

float Scrollbar::value() const {
  float v = value_;
  // With 5 steps the values are 0, 0.25, 0.5, 0.75 and 1: a stored 0.3 becomes round(1.2) / 4 =
  // 0.25. value_ itself stays unsnapped.
  if (numberOfSteps > 1)
    v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
  return v;
}

void Scrollbar::Set(float v, bool notify) {
  // NaN has to be replaced first, since clamp would let it through.
  v = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
  float before = value();
  value_ = v;
  UpdateVisuals();
  // Compares snapped values, so moving from 0.3 to 0.35 with 5 steps (both 0.25) raises nothing.
  if (notify && value() != before) onValueChanged.Invoke(value());
}

void Scrollbar::set_size(float s) {
  size_ = std::clamp(std::isnan(s) ? 0.0f : s, 0.0f, 1.0f);
  UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
  RectTransform* h = handleRect.get();
  if (!h) return;
  Vector2 mn{0, 0}, mx{1, 1};
  float steps = numberOfSteps > 1 ? static_cast<float>(numberOfSteps - 1) : 0;
  // A stepped bar's handle covers at least one step's share: with 5 steps, no less than 0.2 of the
  // track.
  float len = steps > 0 ? std::max(size_, 1.0f / (steps + 1)) : size_;
  // The free track is 1 - len, so the handle stays inside at both ends. For len 0.2 and value 0.25
  // it starts at 0.2; reversed, at 1 - 0.2 - 0.2 = 0.6.
  float start = (1 - len) * value();
  if (reversed()) start = 1 - start - len;
  At(mn, axis()) = start;
  At(mx, axis()) = start + len;
  h->set_anchorMin(mn);
  h->set_anchorMax(mx);
}

void Scrollbar::OnBeginDrag(PointerEventData& e) {
  // Cleared first, so that if the conversion below fails the handle is dragged by its centre.
  offset_ = {};
  RectTransform* h = handleRect.get();
  if (!h || !IsInteractable()) return;
  Vector2 local;
  if (RectTransformUtility::ScreenPointToLocalPointInRectangle(h, e.position, &local)) {
    Rect r = h->rect();
    offset_ = local - Vector2{r.x + r.width / 2, r.y + r.height / 2};
  }
}

void Scrollbar::OnDrag(PointerEventData& e) {
  RectTransform* h = handleRect.get();
  if (!h || !IsInteractable() || !h->gameObject()->parent()) return;
  auto* area = RectTransform::Of(h->gameObject()->parent());
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(area, e.position, &local)) return;
  Rect r = area->rect();
  // Pointer minus grab offset is where the handle's centre belongs; taking off the area's corner
  // and half the handle gives the handle's lower corner measured from the area's.
  Vector2 handleCorner = local - offset_ - Vector2{r.x, r.y} - h->rect().size() * 0.5f;
  // The distance the handle can travel: a 200 wide area with size 0.2 leaves 160, so a corner at
  // 80 means value 0.5. Results outside [0, 1] are clamped in Set.
  float remaining = At(r.size(), axis()) * (1 - size_);
  if (remaining <= 0) {
    set_value(0);
    return;
  }
  float v = At(handleCorner, axis()) / remaining;
  set_value(reversed() ? 1 - v : v);
}

// ---------------------------------------------------------------- ScrollRect

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return RectTransform::Of(gameObject());
}

Bounds ScrollRect::viewBounds() const {
  Rect r = viewRect()->rect();
  return Bounds({r.x + r.width / 2, r.y + r.height / 2, 0}, {r.width, r.height, 0});
}

Bounds ScrollRect::contentBounds() const {
  RectTransform* c = content.get();
  if (!c) return {};
  Bounds b;
  GameObject* cg = c->gameObject();
  if (cg->parent() == viewRect()->gameObject() && cg->localRotation == Quaternion::identity()) {
    // The usual case, content right under the viewport: exact, without a trip through world space.
    Rect r = c->rect();
    Vector3 lp = c->localPosition(), s = cg->localScale;
    b.SetMinMax({lp.x + r.x * s.x, lp.y + r.y * s.y, 0}, {lp.x + r.xMax() * s.x, lp.y + r.yMax() * s.y, 0});
    // A negative scale swaps the minimum and maximum and makes the size negative; the centre is
    // still right, so only the size is mended.
    if (s.x < 0 || s.y < 0) b = Bounds(b.center, {std::fabs(b.size().x), std::fabs(b.size().y), 0});
  } else {
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    Matrix4x4 toView = viewRect()->localToWorld().inverse();
    // Starts from the first corner rather than from default bounds, which could pull the view's
    // origin into the result.
    b = Bounds(toView.MultiplyPoint3x4(corners[0]), {});
    for (auto& p : corners) b.Encapsulate(toView.MultiplyPoint3x4(p));
  }
  // A content smaller than the view counts as the view's size, placed by its pivot.
  Bounds view = viewBounds();
  Vector3 size = b.size(), center = b.center;
  Vector2 pivot = c->pivot();
  for (int a = 0; a < 2; ++a) {
    float excess = At(view.size(), a) - At(size, a);
    // Grows the bounds away from the pivot, which stays in place. Content from -50 to 50 with
    // pivot 1 in a view of 300 has excess 200: the centre moves to -100 and the bounds become -250
    // to 50, the upper edge unmoved.
    if (excess > 0) {
      (a == 0 ? center.x : center.y) -= excess * (At(pivot, a) - 0.5f);
      (a == 0 ? size.x : size.y) = At(view.size(), a);
    }
  }
  return Bounds(center, size);
}

// Returns the correction to add after moving the content by delta so that it covers the view
// again; zero on an axis that is switched off or still covered. With the view at 0 to 100 and
// content at 0 to 300, a delta of 20 gives -20.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  if (movementType == MovementType::Unrestricted || !content) return offset;
  Bounds cb = contentBounds(), vb = viewBounds();
  for (int a = 0; a < 2; ++a) {
    if (!(a == 0 ? horizontal : vertical)) continue;
    float mn = At(cb.min(), a) + At(delta, a), mx = At(cb.max(), a) + At(delta, a);
    if (mn > At(vb.min(), a))
      At(offset, a) = At(vb.min(), a) - mn;
    else if (mx < At(vb.max(), a))
      At(offset, a) = At(vb.max(), a) - mx;
  }
  return offset;
}

float ScrollRect::RubberDelta(float over, float viewSize) {
  if (viewSize <= 0) return 0;
  // The visible overpull grows ever more slowly and stays below viewSize: 100 past the edge of a
  // view of 100 shows as about 35.5. The sign follows over.
  return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
  RectTransform* c = content.get();
  if (!c) return;
  Vector2 cur = c->anchoredPosition();
  if (!horizontal) p.x = cur.x;
  if (!vertical) p.y = cur.y;
  if (!(p == cur)) c->set_anchoredPosition(p);
}

float ScrollRect::horizontalNormalizedPosition() const {
  Bounds cb = contentBounds(), vb = viewBounds();
  float hidden = cb.size().x - vb.size().x;
  if (hidden <= 0) return vb.min().x > cb.min().x ? 1.0f : 0.0f;
  return (vb.min().x - cb.min().x) / hidden;
}

float ScrollRect::verticalNormalizedPosition() const {
  Bounds cb = contentBounds(), vb = viewBounds();
  float hidden = cb.size().y - vb.size().y;
  if (hidden <= 0) return vb.min().y > cb.min().y ? 1.0f : 0.0f;
  return (vb.min().y - cb.min().y) / hidden;
}

// Inverse of the normalized getters: with 200 hidden, value 0.25 puts the content's minimum 50
// below the view's. The value isn't clamped, and a shift of at most 0.01 leaves both position and
// velocity alone.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* c = content.get();
  if (!c || std::isnan(value)) return;
  Bounds cb = contentBounds(), vb = viewBounds();
  float hidden = At(cb.size(), axis) - At(vb.size(), axis);
  float contentMin = At(vb.min(), axis) - value * hidden;
  float shift = contentMin - At(cb.min(), axis);
  if (std::fabs(shift) <= 0.01f) return;
  Vector2 p = c->anchoredPosition();
  At(p, axis) += shift;
  c->set_anchoredPosition(p);
  velocity_ = {};
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  pointerStartLocal_ = {};
  RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, &pointerStartLocal_);
  // OnDrag works from this fixed start rather than from the last position, so the rubber-band
  // resistance doesn't compound from one event to the next.
  contentStartPosition_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, &local)) return;
  Vector2 pos = contentStartPosition_ + (local - pointerStartLocal_);
  // CalculateOffset measures from the current bounds, so it needs the move relative to the present
  // position, not to the drag's start.
  Vector2 offset = CalculateOffset(pos - content->anchoredPosition());
  pos += offset;
  if (movementType == MovementType::Elastic) {
    Bounds vb = viewBounds();
    // pos now sits exactly at the edge; this gives back the damped part of the pull. A pull of 100
    // past the edge has offset -100, and subtracting about -35.5 leaves the content 35.5 past it.
    for (int a = 0; a < 2; ++a)
      if (At(offset, a) != 0) At(pos, a) -= RubberDelta(At(offset, a), At(vb.size(), a));
  }
  SetContentAnchoredPosition(pos);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  // velocity_ is kept, so LateUpdate can carry the motion on.
  dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  Vector2 delta = e.scrollDelta;
  delta.y *= -1;  // wheel up moves the content down
  // A view that scrolls along one axis takes the larger of the two wheel deltas, so a sideways
  // wheel also scrolls a vertical list.
  if (vertical && !horizontal) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  Vector2 pos = content->anchoredPosition() + delta * scrollSensitivity;
  // Elastic content may pass the edge here; LateUpdate springs it back.
  if (movementType == MovementType::Clamped) pos += CalculateOffset(pos - content->anchoredPosition());
  SetContentAnchoredPosition(pos);
}

void ScrollRect::OnEnable() { hasPrev_ = false; }

void ScrollRect::OnDisable() {
  dragging_ = false;
  velocity_ = {};
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.get();
  if (!c) return;
  float dt = Time::unscaledDeltaTime();
  Vector2 offset = CalculateOffset({});
  if (!dragging_ && (!(offset == Vector2{}) || !(velocity_ == Vector2{})) && dt > 0) {
    Vector2 pos = c->anchoredPosition();
    for (int a = 0; a < 2; ++a) {
      float& v = At(velocity_, a);
      // Out of bounds the spring takes precedence over inertia, decided separately for each axis.
      if (movementType == MovementType::Elastic && At(offset, a) != 0) {
        float target = At(pos, a) + At(offset, a);
        At(pos, a) = SmoothDamp(At(pos, a), target, v, elasticity, dt);
        if (std::fabs(v) < 1) v = 0;
        // The spring only nears its target: close enough counts as back, so the view comes to rest.
        if (v == 0 && std::fabs(target - At(pos, a)) < 0.01f) At(pos, a) = target;
      } else if (inertia) {
        // Raising to dt makes the decay independent of the frame rate: two steps of half a second
        // multiply to the same 0.135 as one full second.
        v *= std::pow(decelerationRate, dt);
        if (std::fabs(v) < 1) v = 0;
        At(pos, a) += v * dt;
      } else {
        v = 0;
      }
    }
    if (movementType == MovementType::Clamped) pos += CalculateOffset(pos - c->anchoredPosition());
    SetContentAnchoredPosition(pos);
  }
  if (dragging_ && inertia && dt > 0) {
    // prevPosition_ still holds the previous late hook's position, so this must run before it is
    // updated below. Blending by dt * 10 (20 % at 0.02 s) evens out jerky pointer input.
    Vector2 now = (c->anchoredPosition() - prevPosition_) / dt;
    velocity_ = Vector2::Lerp(velocity_, now, dt * 10);
  }
  Bounds cb = contentBounds(), vb = viewBounds();
  Vector2 p = c->anchoredPosition();
  if (!hasPrev_ || !(cb == prevContentBounds_) || !(vb == prevViewBounds_) || !(p == prevPosition_)) {
    UpdateScrollbars(CalculateOffset({}));
    bool notify = hasPrev_;
    // Stored before the event is raised, so a listener that moves the content is noticed by the
    // next late hook.
    prevContentBounds_ = cb;
    prevViewBounds_ = vb;
    prevPosition_ = p;
    hasPrev_ = true;
    // The first late hook only takes the starting state: nothing has moved yet.
    if (notify) onValueChanged.Invoke(normalizedPosition());
  }
}

void ScrollRect::UpdateScrollbars(Vector2 offset) {
  Bounds cb = contentBounds(), vb = viewBounds();
  for (int a = 0; a < 2; ++a) {
    Scrollbar* bar = (a == 0 ? hbar_ : vbar_).get();
    if (!bar) continue;
    float cs = At(cb.size(), a);
    // The handle shows the visible share and shrinks while overpulled: a view of 100 on content of
    // 400 gives 0.25, and 0.2 when pulled 20 past an edge.
    bar->set_size(cs > 0 ? std::clamp((At(vb.size(), a) - std::fabs(At(offset, a))) / cs, 0.0f, 1.0f) : 1.0f);
    // Must not notify: the bar's listener would call SetNormalizedPosition, which can cancel the
    // velocity and pull overstretched content back to the edge.
    bar->SetValueWithoutNotify(a == 0 ? horizontalNormalizedPosition() : verticalNormalizedPosition());
  }
}

void ScrollRect::HookBar(Handle<Scrollbar>& bar, UIEvent<float>::Id& id, Scrollbar* s, int axis) {
  if (Scrollbar* old = bar.get()) old->onValueChanged.RemoveListener(id);
  bar = s;
  id = 0;
  if (!s) return;
  // The listener is stored in the scrollbar, so it holds a handle and checks it instead of relying
  // on a raw this.
  Handle<ScrollRect> self(this);
  id = s->onValueChanged.AddListener([self, axis](float v) {
    if (self) self->SetNormalizedPosition(v, axis);
  });
}

void ScrollRect::set_horizontalScrollbar(Scrollbar* s) { HookBar(hbar_, hbarListener_, s, 0); }
void ScrollRect::set_verticalScrollbar(Scrollbar* s) { HookBar(vbar_, vbarListener_, s, 1); }

void ScrollRect::RemapReferences(const CloneMap& map) {
  map.Remap(content);
  map.Remap(viewport);
  Handle<Scrollbar> h = hbar_, v = vbar_;
  // Emptied before the setters run; otherwise HookBar would use the held listener ids to remove
  // listeners from the bars referred to before remapping.
  hbar_ = {};
  vbar_ = {};
  map.Remap(h);
  map.Remap(v);
  set_horizontalScrollbar(h.get());
  set_verticalScrollbar(v.get());
}

}  // namespace engine
