/*
 * Pointer calls store the new position and hit object in the shared pointer_ record, then send
 * handler calls through ExecuteEvents. Because a handler may destroy objects, the gesture's
 * targets are kept in handles and tested again between steps. held_ separates the phases: without
 * it a move or release is plain hovering, and with it the targets chosen by PointerDown stay in
 * force until PointerUp. Navigation calls bypass this record and address the selected object
 * directly.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {
// The first system to awake keeps this place while it lives. The pointer does not track lifetime,
// so reads go through current(), which checks it.
EventSystem* g_current = nullptr;

// Lists the object first and its root last; null gives an empty list.
std::vector<GameObject*> Chain(GameObject* go) {
  std::vector<GameObject*> out;
  for (GameObject* g = go; g; g = g->parent()) out.push_back(g);
  return out;
}
}  // namespace

EventSystem* EventSystem::current() { return Object::IsAlive(g_current) ? g_current : nullptr; }

EventSystem* EventSystem::GetOrCreate() {
  if (EventSystem* es = current()) return es;
  return GameObject::Create("EventSystem")->AddComponent<EventSystem>();
}

void EventSystem::Awake() {
  if (!current()) g_current = this;
}

void EventSystem::OnDestroy() {
  // Destroying a system that is not the current one must leave the current one registered.
  if (g_current == this) g_current = nullptr;
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 p) const {
  std::vector<GameObject*> hits;
  for (Canvas* canvas : Canvas::RootCanvasesInOrder())
    for (Graphic* g : canvas->gameObject()->GetComponentsInChildren<Graphic>(false))
      if (g->Raycast(p)) hits.push_back(g->gameObject());
  // The walk collects graphics in draw order, so reversing puts the last drawn, and therefore
  // top-most, first.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

GameObject* EventSystem::RaycastTop(Vector2 p) const {
  auto hits = RaycastAll(p);
  return hits.empty() ? nullptr : hits.front();
}

// Deselect handlers run while the old object is still selected, and select handlers run after the
// switch. A nested call from either is dropped, not queued. Null just clears the selection.
void EventSystem::SetSelectedGameObject(GameObject* go) {
  if (selecting_) return;  // a select handler selecting again would recurse
  if (selected_.get() == go) return;
  selecting_ = true;
  BaseEventData e;
  e.selectedObject = selected_.get();
  if (GameObject* old = selected_.get())
    ExecuteEvents::Execute<IDeselectHandler>(old, [&](auto& h) { h.OnDeselect(e); });
  selected_ = go;
  e.selectedObject = go;
  if (go) ExecuteEvents::Execute<ISelectHandler>(go, [&](auto& h) { h.OnSelect(e); });
  selecting_ = false;
}

// Moving from root/panel/a to root/panel/b sends exit to a and enter to b; panel and root get
// nothing. Exits run from the deepest object upward, enters from the root side downward.
void EventSystem::HandleEnterExit(GameObject* newEnter) {
  GameObject* old = enter_.get();
  if (old == newEnter) return;
  auto oldChain = Chain(old), newChain = Chain(newEnter);
  // Objects shared by both chains keep the pointer; the others get exit (old) or enter (new).
  auto shared = [](const std::vector<GameObject*>& v, GameObject* g) {
    return std::find(v.begin(), v.end(), g) != v.end();
  };
  for (GameObject* g : oldChain)
    if (!shared(newChain, g)) {
      pointer_.pointerEnter = g;
      ExecuteEvents::Execute<IPointerExitHandler>(g, [&](auto& h) { h.OnPointerExit(pointer_); });
    }
  enter_ = newEnter;
  pointer_.pointerEnter = newEnter;
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
    if (!shared(oldChain, *it))
      ExecuteEvents::Execute<IPointerEnterHandler>(*it, [&](auto& h) { h.OnPointerEnter(pointer_); });
  // Read back through the handle, since an enter handler may have destroyed the object.
  pointer_.pointerEnter = enter_.get();
}

void EventSystem::Hover(Vector2 p) {
  // The delta needs the previous position, so it is taken before the position is overwritten.
  pointer_.delta = p - pointer_.position;
  pointer_.position = p;
  GameObject* hit = RaycastTop(p);
  pointer_.pointerCurrentRaycast = {hit, p, 0};
  HandleEnterExit(hit);
}

void EventSystem::PointerDown(Vector2 p) {
  // A second press without a release first ends the running gesture at its last position, so its
  // handlers still get their up and end-drag calls.
  if (held_) PointerUp(pointer_.position);
  pointer_.Reset();
  Hover(p);
  // Hovering left the jump to the press point in delta; press handlers should see no movement.
  pointer_.delta = {};
  GameObject* hit = pointer_.pointerCurrentRaycast.gameObject;
  pointer_.eligibleForClick = true;
  pointer_.dragging = false;
  pointer_.useDragThreshold = true;
  pointer_.pressPosition = p;
  pointer_.pointerPressRaycast = pointer_.pointerCurrentRaycast;

  // Pressing somewhere else deselects what was selected.
  if (selected_ && hit != selected_.get() && !ExecuteEvents::GetEventHandler<ISelectHandler>(hit))
    SetSelectedGameObject(nullptr);

  // The press belongs to the nearest down handler from the hit object upward. Without one, the
  // nearest click handler takes it, so a component that handles clicks alone still works.
  GameObject* press =
      ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(hit, [&](auto& h) { h.OnPointerDown(pointer_); });
  if (!press) press = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
  // Clicks are counted from press to press on the same object, in unscaled time. Presses at 1.0,
  // 1.2 and 1.6 s give counts 1, 2 and 1, because the last gap of 0.4 s is not below 0.3. Down
  // handlers have already run and saw the previous count.
  float now = Time::unscaledTime();
  if (press && press == lastPress_.get() && now - pointer_.clickTime < 0.3f)
    ++pointer_.clickCount;
  else
    pointer_.clickCount = 1;
  pointer_.clickTime = now;
  press_ = press;
  // press_ is cleared at release, so this second handle remembers the object for the next press's
  // count.
  lastPress_ = press;
  pointer_.pointerPress = press;
  pointer_.rawPointerPress = hit;

  // Looked up from the hit object, not from the press, so a button inside a draggable parent can
  // have the parent as its drag target.
  GameObject* drag = ExecuteEvents::GetEventHandler<IDragHandler>(hit);
  drag_ = drag;
  pointer_.pointerDrag = drag;
  if (drag)
    ExecuteEvents::Execute<IInitializePotentialDragHandler>(drag,
                                                            [&](auto& h) { h.OnInitializePotentialDrag(pointer_); });
  held_ = true;
}

void EventSystem::PointerMove(Vector2 p) {
  Hover(p);
  if (!held_) return;
  pointer_.pointerPress = press_.get();
  GameObject* drag = drag_.get();
  pointer_.pointerDrag = drag;
  if (!drag) return;
  if (!pointer_.dragging) {
    // Measured from the press point, so many small moves add up. A press at (100,100) moved to
    // (106,108) has gone 10 pixels and starts a drag at the default threshold.
    Vector2 moved = p - pointer_.pressPosition;
    if (!pointer_.useDragThreshold || moved.magnitude() >= pixelDragThreshold) {
      ExecuteEvents::Execute<IBeginDragHandler>(drag, [&](auto& h) { h.OnBeginDrag(pointer_); });
      // Set after the begin handlers, which therefore still see dragging as false. The same move
      // then goes on to send the first OnDrag.
      pointer_.dragging = true;
    }
  }
  if (pointer_.dragging && drag_) {
    // A drag taken by another object than the press ends the press without a click.
    if (press_ && press_.get() != drag_.get()) {
      ExecuteEvents::Execute<IPointerUpHandler>(press_.get(), [&](auto& h) { h.OnPointerUp(pointer_); });
      pointer_.eligibleForClick = false;
      // With the press dropped here, the later PointerUp sends this object neither a second up nor
      // a click.
      press_.reset();
      pointer_.pointerPress = nullptr;
      pointer_.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute<IDragHandler>(drag_.get(), [&](auto& h) { h.OnDrag(pointer_); });
  }
}

void EventSystem::PointerUp(Vector2 p) {
  if (!held_) {
    Hover(p);
    return;
  }
  // Updates the record as Hover does, but leaves enter and exit to the end, so up, click, drop and
  // end-drag handlers run before the hover change.
  pointer_.delta = p - pointer_.position;
  pointer_.position = p;
  GameObject* over = RaycastTop(p);
  pointer_.pointerCurrentRaycast = {over, p, 0};
  pointer_.pointerPress = press_.get();
  pointer_.pointerDrag = drag_.get();
  // Cleared before handlers run, so one that calls PointerUp or PointerDown does not release this
  // gesture again.
  held_ = false;

  if (GameObject* press = press_.get())
    ExecuteEvents::Execute<IPointerUpHandler>(press, [&](auto& h) { h.OnPointerUp(pointer_); });
  // Searching upward lets a release over a button's label count for the button. The click then
  // needs this object to be the pressed one.
  GameObject* upHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
  if (press_ && press_.get() == upHandler && pointer_.eligibleForClick)
    ExecuteEvents::Execute<IPointerClickHandler>(press_.get(), [&](auto& h) { h.OnPointerClick(pointer_); });
  // Drop comes before end drag, while pointerDrag is still set, so the drop target can read what
  // was dragged.
  if (drag_ && pointer_.dragging)
    ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, [&](auto& h) { h.OnDrop(pointer_); });
  pointer_.eligibleForClick = false;
  press_.reset();
  pointer_.pointerPress = nullptr;
  pointer_.rawPointerPress = nullptr;
  if (drag_ && pointer_.dragging)
    ExecuteEvents::Execute<IEndDragHandler>(drag_.get(), [&](auto& h) { h.OnEndDrag(pointer_); });
  pointer_.dragging = false;
  drag_.reset();
  pointer_.pointerDrag = nullptr;
  HandleEnterExit(over);
}

void EventSystem::Click(Vector2 p) {
  PointerDown(p);
  PointerUp(p);
}

void EventSystem::Drag(Vector2 from, Vector2 to, int steps) {
  PointerDown(from);
  // At least one step keeps the division below valid. From x = 0 to 40 in 4 steps, the moves land
  // on 10, 20, 30 and 40.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(steps);
    PointerMove(from + (to - from) * t);
  }
  PointerUp(to);
}

void EventSystem::Scroll(Vector2 p, Vector2 delta) {
  Hover(p);
  pointer_.scrollDelta = delta;
  ExecuteEvents::ExecuteHierarchy<IScrollHandler>(pointer_.pointerCurrentRaycast.gameObject,
                                                  [&](auto& h) { h.OnScroll(pointer_); });
  // Cleared so that later events sharing this record do not carry an old scroll amount.
  pointer_.scrollDelta = {};
}

void EventSystem::ClickObject(GameObject* go) {
  if (!go) return;
  Click(RectTransformUtility::ScreenCenter(RectTransform::Of(go)));
}

// With nothing selected, Execute gets null and does nothing. Parents of the selected object are
// not tried, unlike with scroll or drop.
void EventSystem::Submit() {
  BaseEventData e;
  e.selectedObject = selected_.get();
  ExecuteEvents::Execute<ISubmitHandler>(selected_.get(), [&](auto& h) { h.OnSubmit(e); });
}

void EventSystem::Cancel() {
  BaseEventData e;
  e.selectedObject = selected_.get();
  ExecuteEvents::Execute<ICancelHandler>(selected_.get(), [&](auto& h) { h.OnCancel(e); });
}

void EventSystem::Move(MoveDirection dir) {
  AxisEventData e;
  e.selectedObject = selected_.get();
  e.moveDir = dir;
  // Ordered as MoveDirection, with y up: Up is 1 and picks (0, 1).
  static const Vector2 vec[] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {0, 0}};
  e.moveVector = vec[static_cast<int>(dir)];
  ExecuteEvents::Execute<IMoveHandler>(selected_.get(), [&](auto& h) { h.OnMove(e); });
}

void EventSystem::Update() {
  if (!selected_) return;
  BaseEventData e;
  e.selectedObject = selected_.get();
  ExecuteEvents::Execute<IUpdateSelectedHandler>(selected_.get(), [&](auto& h) { h.OnUpdateSelected(e); });
}

}  // namespace engine
