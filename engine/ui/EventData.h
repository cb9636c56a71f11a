/*
 * Events travel as records passed by non-const reference, so a handler can change what later
 * handlers and the sender read back. EventSystem keeps one pointer record across whole gestures,
 * while selection, submit, cancel and axis records live on the stack for one dispatch.
 * ExecuteEvents finds receivers with dynamic_cast from Component to a handler interface, so one
 * component may implement several of them.
 */
#pragma once
// Event records and handler interfaces of the canvas event system. A component receives an event
// kind by implementing its handler interface.
#include "engine/math/Types.h"

namespace engine {

class GameObject;

// The used mark is a note between handlers: ExecuteEvents does not look at it and goes on calling
// the remaining ones. PointerDown clears it on the pointer record.
class BaseEventData {
 public:
  virtual ~BaseEventData() = default;
  bool used() const { return used_; }
  void Use() { used_ = true; }
  void Reset() { used_ = false; }
  GameObject* selectedObject = nullptr;

 private:
  bool used_ = false;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };
// The values index the vector table in EventSystem::Move, so reordering them means reordering that
// table.
enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

// EventSystem fills this by position as {object, point, 0}, so the field order matters.
struct RaycastResult {
  GameObject* gameObject = nullptr;
  Vector2 screenPosition;
  int depth = 0;
  bool isValid() const { return gameObject != nullptr; }
};

// The object pointers here do not track lifetime. EventSystem holds the gesture's targets in
// handles and copies them in again on later moves and releases.
class PointerEventData : public BaseEventData {
 public:
  int pointerId = -1;
  InputButton button = InputButton::Left;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  Vector2 scrollDelta;
  float clickTime = 0;
  int clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  // Set to true at the start of a press. A handler that clears it in OnInitializePotentialDrag
  // lets the drag begin on the next move, whatever its length.
  bool useDragThreshold = true;
  GameObject* pointerEnter = nullptr;  // object the pointer is over
  GameObject* pointerPress = nullptr;  // object that took the press (down or click handler)
  // The top-most object hit by the press, even if the press went to one of its parents.
  GameObject* rawPointerPress = nullptr;
  GameObject* pointerDrag = nullptr;  // object that takes the drag
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
};

class AxisEventData : public BaseEventData {
 public:
  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
};

// Handler interfaces.
struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
// Sent to the object found through IDragHandler, so a component on an object without a drag
// handler does not receive it.
struct IInitializePotentialDragHandler {
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IDropHandler {
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
struct IUpdateSelectedHandler {
  virtual ~IUpdateSelectedHandler() = default;
  virtual void OnUpdateSelected(BaseEventData& e) = 0;
};
struct ISelectHandler {
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(BaseEventData& e) = 0;
};
struct IDeselectHandler {
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect(BaseEventData& e) = 0;
};
struct IMoveHandler {
  virtual ~IMoveHandler() = default;
  virtual void OnMove(AxisEventData& e) = 0;
};
struct ISubmitHandler {
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit(BaseEventData& e) = 0;
};
struct ICancelHandler {
  virtual ~ICancelHandler() = default;
  virtual void OnCancel(BaseEventData& e) = 0;
};

}  // namespace engine
