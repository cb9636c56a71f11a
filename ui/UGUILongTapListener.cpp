#include "ui/UGUILongTapListener.h"

#include "engine/core/Time.h"

namespace emberlyn {

UGUILongTapListener* UGUILongTapListener::Get(engine::GameObject* go) {
  return go ? go->GetOrAddComponent<UGUILongTapListener>() : nullptr;
}

void UGUILongTapListener::OnPointerDown(engine::PointerEventData& e) {
  _isDown = true;
  if (onLongTap.empty() || !(LongTapTime > 0)) return;
  if (_longTapRoutine.valid()) StopRoutine(_longTapRoutine);
  _longTapRoutine = StartRoutine(LongTapProcess(LongTapTime, e));
}

// Only the flag: the countdown sees it at its next step and ends without firing.
void UGUILongTapListener::OnPointerUp(engine::PointerEventData&) { _isDown = false; }

engine::Routine UGUILongTapListener::LongTapProcess(float time, engine::PointerEventData eventData) {
  while (time > 0 && _isDown) {
    time -= engine::Time::fixedDeltaTime();
    co_await engine::NextFrame{};
  }
  if (time <= 0 && !onLongTap.empty()) {
    engine::Handle<UGUILongTapListener> self(this);
    onLongTap.Invoke(gameObject(), eventData);
    if (!self) co_return;  // the listener destroyed the object
  }
  _longTapRoutine = {};
}

void UGUILongTapListener::OnDestroy() { onLongTap.Clear(); }

}  // namespace emberlyn
