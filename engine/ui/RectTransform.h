#pragma once
// Layout rectangle of a canvas element, kept on the element's scene object.
//
//   size          = parentSize * (anchorMax - anchorMin) + sizeDelta
//   rect          = (-pivot * size, size), relative to the pivot
//   localPosition = parentRect.min + parentRect.size * lerp(anchorMin, anchorMax, pivot) + anchoredPosition
//
// The scene object's localPosition is the stored placement the engine draws with. This component
// keeps it in step with anchoredPosition: reading any value first notices a localPosition written
// from outside (which then moves anchoredPosition) and re-applies the parent's current size.
//
// A rectangle without a parent rectangle lies in the screen's frame: the parent rect is the screen,
// centred on the origin (-width/2, -height/2, width, height). Screen points (pixels, origin at the
// bottom left) map to world points by subtracting half the screen size (ScreenToWorld).
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Types.h"

namespace engine {

class RectTransform : public Component {
 public:
  EMBERLYN_CLONEABLE(RectTransform)
  enum class Axis { Horizontal = 0, Vertical = 1 };

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  Vector2 anchoredPosition() const;
  void set_anchorMin(Vector2 v);
  void set_anchorMax(Vector2 v);
  void set_pivot(Vector2 v);
  void set_sizeDelta(Vector2 v) { sizeDelta_ = v; }
  void set_anchoredPosition(Vector2 v);
  // Anchors, size and position at once (layout data).
  void Set(Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta, Vector2 anchoredPosition);
  // Stretches over the whole parent.
  void Stretch() { Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}); }

  // The computed rectangle, relative to the pivot.
  Rect rect() const;
  Vector2 size() const;
  Vector3 localPosition() const;
  void set_localPosition(Vector3 p);
  // Changes sizeDelta so that the rectangle gets that size with the current anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);

  // Corners in world space: bottom left, top left, top right, bottom right.
  void GetWorldCorners(Vector3 out[4]) const;
  Rect worldRect() const;  // axis-aligned bounds of the world corners
  Matrix4x4 localToWorld() const;

  static RectTransform* Of(GameObject* go) { return go ? go->GetOrAddComponent<RectTransform>() : nullptr; }
  static Rect ParentRectOf(const GameObject* go);

  void Awake() override;

 private:
  Vector2 AnchorReference() const;
  void Sync() const;
  void SyncChain() const;

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  mutable Vector2 anchoredPosition_{0, 0};
  mutable Vector3 lastWritten_;
  mutable bool synced_ = false;
};

// Screen and rectangle conversions (overlay canvases: world space is the screen's frame).
struct RectTransformUtility {
  static Vector3 ScreenToWorld(Vector2 screenPoint);
  static Vector2 WorldToScreen(Vector3 worldPoint);
  // The screen point in the rectangle's local frame (relative to its pivot). False when the
  // rectangle's plane is seen edge-on.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 screenPoint, Vector2* local);
  static bool ScreenPointToWorldPointInRectangle(const RectTransform* rt, Vector2 screenPoint, Vector3* world);
  static bool RectangleContainsScreenPoint(const RectTransform* rt, Vector2 screenPoint);
  // The centre of the rectangle as a screen point (tests aim pointer input with it).
  static Vector2 ScreenCenter(const RectTransform* rt);
};

}  // namespace engine
