#pragma once
// Routes pointer and navigation input to canvas elements.
//
// Hit test: the top-most active raycast target under the point (Canvas.h gives the order; later in
// draw order is on top). The receiver of an event kind is the first object from the hit object
// upward with an active, enabled component that implements the kind's handler.
//
// One gesture: pointer down (hover enter first), initialise-potential-drag, begin drag once the
// pointer moved pixelDragThreshold pixels from the press, drag on each move, then at release: up (to
// the pressed object), click (only when released over the pressed object and still eligible), drop
// (to the object under the pointer, when dragging), end drag. Select, deselect, update-selected
// (every frame, from this component's Update), submit, cancel and move go to the selected object.
//
// Tests and the player inject input with PointerDown/Move/Up, Click, Drag, Scroll, Submit...
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventData.h"

namespace engine {

class EventSystem : public Component {
 public:
  // The live event system, or null.
  static EventSystem* current();
  // The live one, or a new object "EventSystem" carrying one.
  static EventSystem* GetOrCreate();

  float pixelDragThreshold = 10;

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(GameObject* go);

  // Objects under a screen point whose graphics are raycast targets, top-most first.
  std::vector<GameObject*> RaycastAll(Vector2 screenPoint) const;
  GameObject* RaycastTop(Vector2 screenPoint) const;

  void PointerDown(Vector2 screenPoint);
  void PointerMove(Vector2 screenPoint);
  void PointerUp(Vector2 screenPoint);
  void Click(Vector2 screenPoint);
  // Press at from, move in `steps` equal steps to to, release there.
  void Drag(Vector2 from, Vector2 to, int steps = 4);
  void Scroll(Vector2 screenPoint, Vector2 delta);
  // Clicks the centre of an object's rectangle (what is on top there gets it).
  void ClickObject(GameObject* go);
  void Submit();
  void Cancel();
  void Move(MoveDirection dir);

  bool pointerHeld() const { return held_; }
  const PointerEventData& pointer() const { return pointer_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void HandleEnterExit(GameObject* newEnter);
  void Hover(Vector2 screenPoint);

  PointerEventData pointer_;
  Handle<GameObject> enter_;
  Handle<GameObject> press_;
  Handle<GameObject> lastPress_;
  Handle<GameObject> drag_;
  Handle<GameObject> selected_;
  bool held_ = false;
  bool selecting_ = false;
};

}  // namespace engine
