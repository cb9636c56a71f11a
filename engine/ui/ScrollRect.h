#pragma once
// Scroll views and scrollbars.
//
// ScrollRect moves its `content` rectangle inside its `viewport` (its own rectangle when none is
// set) when dragged through the event system or scrolled with the wheel. Bounds are compared in the
// viewport's local frame; a content smaller than the view counts as the view's size, placed by its
// pivot. Movement types: Unrestricted (no limits), Elastic (pulled past an edge with a rubber-band
// resistance, springs back over `elasticity` seconds), Clamped (never past an edge).
// With inertia the content keeps moving after a drag at the drag's velocity, which falls by
// `decelerationRate` per second (0.135 keeps 13.5 % after one second).
// The late-frame hook moves the content (spring back, inertia), updates the scrollbars and, when
// the content or the bounds changed since the last late hook, raises onValueChanged with the
// normalized position (0 = left / bottom, 1 = right / top).
//
// Scrollbar: a value in [0, 1] and a handle size in [0, 1] placed inside the handle's parent
// rectangle along its direction; dragging the handle or setting the value raises onValueChanged.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
 public:
  EMBERLYN_CLONEABLE(Scrollbar)
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  Handle<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  // 0 = a continuous value; else the value snaps to that many steps.
  int numberOfSteps = 0;
  UIEvent<float> onValueChanged;

  float value() const;
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float size() const { return size_; }
  void set_size(float s);

  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void RemapReferences(const CloneMap& map) override { map.Remap(handleRect); }

 private:
  int axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
  bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
  void Set(float v, bool notify);
  void UpdateVisuals();
  float value_ = 0;
  float size_ = 0.2f;
  Vector2 offset_;  // pointer offset inside the handle at the drag's start
};

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  EMBERLYN_CLONEABLE(ScrollRect)
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // none: this object's rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1;
  UIEvent<Vector2> onValueChanged;

  Scrollbar* horizontalScrollbar() const { return hbar_.get(); }
  Scrollbar* verticalScrollbar() const { return vbar_.get(); }
  void set_horizontalScrollbar(Scrollbar* s);
  void set_verticalScrollbar(Scrollbar* s);

  RectTransform* viewRect() const;
  Vector2 velocity() const { return velocity_; }
  void set_velocity(Vector2 v) { velocity_ = v; }
  // Ends inertia and spring-back motion at once.
  void StopMovement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }

  Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  void set_normalizedPosition(Vector2 v) {
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
  }
  float horizontalNormalizedPosition() const;
  float verticalNormalizedPosition() const;
  void set_horizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
  void set_verticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

  // Bounds in the viewport's frame (as of now).
  Bounds viewBounds() const;
  Bounds contentBounds() const;

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void RemapReferences(const CloneMap& map) override;

 private:
  void SetNormalizedPosition(float value, int axis);
  void SetContentAnchoredPosition(Vector2 p);
  Vector2 CalculateOffset(Vector2 delta) const;
  void UpdateScrollbars(Vector2 offset);
  void HookBar(Handle<Scrollbar>& bar, UIEvent<float>::Id& id, Scrollbar* s, int axis);
  static float RubberDelta(float overStretching, float viewSize);

  Handle<Scrollbar> hbar_, vbar_;
  UIEvent<float>::Id hbarListener_ = 0, vbarListener_ = 0;
  Vector2 velocity_;
  bool dragging_ = false;
  Vector2 pointerStartLocal_;
  Vector2 contentStartPosition_;
  Vector2 prevPosition_;
  Bounds prevContentBounds_;
  Bounds prevViewBounds_;
  bool hasPrev_ = false;
};

}  // namespace engine
