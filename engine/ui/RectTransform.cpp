/*
 * Works out a canvas element's rectangle from its anchors, pivot and size, and keeps the scene
 * object's localPosition in agreement with it. Sizes are pulled from the parent at each call and
 * never cached, while the placement is pushed by Sync. World-space queries go through SyncChain so
 * that ancestors are placed before a matrix is read. The utility functions build on that matrix to
 * carry screen points into the rectangle's plane and back.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"

namespace engine {

void RectTransform::Awake() { Sync(); }

Rect RectTransform::ParentRectOf(const GameObject* go) {
  // Only the direct parent counts: if it has no RectTransform, this rectangle lies in the screen's
  // frame even when a grandparent has one.
  if (go && go->parent())
    if (auto* prt = go->parent()->GetComponent<RectTransform>()) return prt->rect();
  float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
  return {-w / 2, -h / 2, w, h};
}

Vector2 RectTransform::size() const {
  Rect pr = ParentRectOf(gameObject());
  // The parent's rect comes from its own size(), so this recurses up to the screen. With a parent
  // 800 wide, anchors at 0.25 and 0.75 and a sizeDelta of 20, the width is 800 * 0.5 + 20 = 420.
  return {pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
          pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

Rect RectTransform::rect() const {
  Vector2 s = size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vector2 RectTransform::AnchorReference() const {
  Rect pr = ParentRectOf(gameObject());
  return {pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x),
          pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y)};
}

void RectTransform::Sync() const {
  GameObject* go = gameObject();
  if (!go) return;
  Vector2 ref = AnchorReference();
  // A position that differs from the last one written here came from outside and wins. Before the
  // first sync there is nothing to compare with, so anchoredPosition_ is applied instead.
  if (synced_ && !(go->localPosition == lastWritten_))
    anchoredPosition_ = {go->localPosition.x - ref.x, go->localPosition.y - ref.y};
  // Layout is two-dimensional, so the object's own z passes through unchanged.
  Vector3 lp{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, go->localPosition.z};
  go->localPosition = lp;
  lastWritten_ = lp;
  synced_ = true;
}

void RectTransform::SyncChain() const {
  // Parents first: a parent's placement feeds the world matrix of its children.
  std::vector<const RectTransform*> chain;
  // Ancestors without a RectTransform are skipped, but the walk goes on above them.
  for (GameObject* g = gameObject(); g; g = g->parent())
    if (auto* rt = g->GetComponent<RectTransform>()) chain.push_back(rt);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Sync();
}

Vector2 RectTransform::anchoredPosition() const {
  Sync();
  return anchoredPosition_;
}

void RectTransform::set_anchoredPosition(Vector2 v) {
  // Takes in any outside write first; otherwise the second Sync would see that write as newer and
  // overwrite v.
  Sync();
  anchoredPosition_ = v;
  Sync();
}

// Changing anchors or pivot keeps anchoredPosition (the element moves with its new reference point).
void RectTransform::set_anchorMin(Vector2 v) {
  // An outside write must be measured against the old anchors, before the reference point moves.
  Sync();
  anchorMin_ = v;
  Sync();
}
void RectTransform::set_anchorMax(Vector2 v) {
  Sync();
  anchorMax_ = v;
  Sync();
}
void RectTransform::set_pivot(Vector2 v) {
  Sync();
  pivot_ = v;
  Sync();
}

void RectTransform::Set(Vector2 aMin, Vector2 aMax, Vector2 pv, Vector2 sd, Vector2 ap) {
  Sync();
  anchorMin_ = aMin;
  anchorMax_ = aMax;
  pivot_ = pv;
  sizeDelta_ = sd;
  anchoredPosition_ = ap;
  Sync();
}

Vector3 RectTransform::localPosition() const {
  Sync();
  return gameObject() ? gameObject()->localPosition : Vector3{};
}

void RectTransform::set_localPosition(Vector3 p) {
  if (!gameObject()) return;
  // Sets synced_ on first use, so that the next Sync reads p as an outside write and derives
  // anchoredPosition_ from it.
  Sync();
  gameObject()->localPosition = p;
  Sync();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float s) {
  Rect pr = ParentRectOf(gameObject());
  // Solves size() for sizeDelta: for a width of 500 in a parent 800 wide with an anchor span of
  // 0.5, it stores 500 - 400 = 100.
  if (axis == Axis::Horizontal)
    sizeDelta_.x = s - pr.width * (anchorMax_.x - anchorMin_.x);
  else
    sizeDelta_.y = s - pr.height * (anchorMax_.y - anchorMin_.y);
  Sync();
}

Matrix4x4 RectTransform::localToWorld() const {
  SyncChain();
  return gameObject() ? gameObject()->localToWorldMatrix() : Matrix4x4::identity();
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  Matrix4x4 m = localToWorld();
  Rect r = rect();
  out[0] = m.MultiplyPoint3x4({r.x, r.y, 0});
  out[1] = m.MultiplyPoint3x4({r.x, r.y + r.height, 0});
  out[2] = m.MultiplyPoint3x4({r.x + r.width, r.y + r.height, 0});
  out[3] = m.MultiplyPoint3x4({r.x + r.width, r.y, 0});
}

Rect RectTransform::worldRect() const {
  Vector3 c[4];
  GetWorldCorners(c);
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return Rect::MinMaxRect(x0, y0, x1, y1);
}

Vector3 RectTransformUtility::ScreenToWorld(Vector2 p) {
  return {p.x - static_cast<float>(Screen::width) / 2, p.y - static_cast<float>(Screen::height) / 2, 0};
}

Vector2 RectTransformUtility::WorldToScreen(Vector3 w) {
  return {w.x + static_cast<float>(Screen::width) / 2, w.y + static_cast<float>(Screen::height) / 2};
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 screenPoint,
                                                              Vector2* local) {
  if (!rt) return false;
  // A ray along the view axis through the screen point, met with the rectangle's plane (local z = 0).
  Matrix4x4 inv = rt->localToWorld().inverse();
  Vector3 w = ScreenToWorld(screenPoint);
  Vector3 o = inv.MultiplyPoint3x4(w);
  Vector3 d = inv.MultiplyVector({0, 0, 1});
  if (std::fabs(d.z) < 1e-6f) return false;
  // Solves o.z + t * d.z = 0; the check above keeps the division away from zero.
  float t = -o.z / d.z;
  if (local) *local = {o.x + d.x * t, o.y + d.y * t};
  return true;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rt, Vector2 screenPoint,
                                                              Vector3* world) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rt, screenPoint, &local)) return false;
  if (world) *world = rt->localToWorld().MultiplyPoint3x4({local.x, local.y, 0});
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rt, Vector2 screenPoint) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rt, screenPoint, &local)) return false;
  Rect r = rt->rect();
  // Points exactly on an edge count as inside.
  return local.x >= r.x && local.x <= r.x + r.width && local.y >= r.y && local.y <= r.y + r.height;
}

Vector2 RectTransformUtility::ScreenCenter(const RectTransform* rt) {
  if (!rt) return {};
  Rect r = rt->rect();
  // The local origin is the pivot, so the centre has to be worked out from the rect.
  Vector3 w = rt->localToWorld().MultiplyPoint3x4({r.x + r.width / 2, r.y + r.height / 2, 0});
  return WorldToScreen(w);
}

}  // namespace engine
