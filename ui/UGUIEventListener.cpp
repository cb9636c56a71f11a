/*
 * Turns canvas events into multicast callbacks that receive the game object and, for pointer
 * events, the event data. A press starts a countdown routine; releasing stops it, while leaving
 * the element only clears _isDown and lets the routine end at its next check. The drag and long
 * tap flags decide whether a later click is passed on. Handlers that touch members after a
 * callback take a handle first, since the callback may destroy the component.
 */
#include "ui/UGUIEventListener.h"

#include "engine/core/Time.h"

namespace emberlyn {

UGUIEventListener* UGUIEventListener::Get(engine::GameObject* go) {
  return go ? go->GetOrAddComponent<UGUIEventListener>() : nullptr;
}

void UGUIEventListener::OnPointerEnter(engine::PointerEventData& e) { onEnter.Invoke(gameObject(), e); }

void UGUIEventListener::OnPointerExit(engine::PointerEventData& e) {
  engine::Handle<UGUIEventListener> self(this);
  onExit.Invoke(gameObject(), e);
  if (self) _isDown = false;  // a listener may destroy the object
}

void UGUIEventListener::OnPointerDown(engine::PointerEventData& e) {
  // A new press ends the click block left by an earlier long tap.
  _isInLongTap = false;
  _isDown = true;
  engine::Handle<UGUIEventListener> self(this);
  onDown.Invoke(gameObject(), e);
  if (!self) return;
  // Looked at after onDown: a long tap set from inside onDown counts for this press.
  if (onLongTap.empty() || !(LongTapTime > 0)) return;
  StopLongTap();
  _longTapRoutine = StartRoutine(LongTapProcess(LongTapTime, e));
}

void UGUIEventListener::OnPointerUp(engine::PointerEventData& e) {
  // Stopped before onUp runs, so a callback there already sees longTapRunning as false.
  StopLongTap();
  engine::Handle<UGUIEventListener> self(this);
  onUp.Invoke(gameObject(), e);
  if (self) _isDown = false;
}

void UGUIEventListener::OnPointerClick(engine::PointerEventData&) {
  // A click that arrives before OnEndDrag has cleared _isInDrag is dropped.
  if (_isInDrag || _isInLongTap) return;
  onClick.Invoke(gameObject());
}

void UGUIEventListener::OnBeginDrag(engine::PointerEventData& e) {
  _isInDrag = true;
  onDragBegin.Invoke(gameObject(), e);
}

void UGUIEventListener::OnDrag(engine::PointerEventData& e) { onDrag.Invoke(gameObject(), e); }

void UGUIEventListener::OnEndDrag(engine::PointerEventData& e) {
  _isInDrag = false;
  onDragEnd.Invoke(gameObject(), e);
}

void UGUIEventListener::OnScroll(engine::PointerEventData& e) { onScroll.Invoke(gameObject(), e); }

void UGUIEventListener::OnUpdateSelected(engine::BaseEventData&) { onUpdateSelect.Invoke(gameObject()); }

void UGUIEventListener::OnSelect(engine::BaseEventData&) { onSelect.Invoke(gameObject()); }

void UGUIEventListener::OnSubmit(engine::BaseEventData&) { onSubmit.Invoke(gameObject()); }

void UGUIEventListener::StopLongTap() {
  if (_longTapRoutine.valid()) StopRoutine(_longTapRoutine);
  _longTapRoutine = {};
}

// Counts down by the fixed step per frame (not the frame's duration), so the long tap fires after
// ceil(time / fixed step) frames whatever the frame rate.
engine::Routine UGUIEventListener::LongTapProcess(float time, engine::PointerEventData eventData) {
  while (time > 0 && _isDown) {
    time -= engine::Time::fixedDeltaTime();
    co_await engine::NextFrame{};
  }
  // Letting go early leaves time above 0, so the callback is skipped. onLongTap is tested again
  // because it may have been emptied during the wait.
  if (time <= 0 && !onLongTap.empty()) {
    // Set before the callbacks so that the click from this same press is already blocked.
    _isInLongTap = true;
    engine::Handle<UGUIEventListener> self(this);
    onLongTap.Invoke(gameObject(), eventData);
    if (!self) co_return;
  }
  _longTapRoutine = {};
}

void UGUIEventListener::OnDestroy() {
  onClick.Clear();
  onDown.Clear();
  onDrag.Clear();
  onDragBegin.Clear();
  onDragEnd.Clear();
  onEnter.Clear();
  onExit.Clear();
  onScroll.Clear();
  onSelect.Clear();
  onUp.Clear();
  onUpdateSelect.Clear();
  onSubmit.Clear();
  onLongTap.Clear();
}

}  // namespace emberlyn
