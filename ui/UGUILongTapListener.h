/*
 * Declares a component that starts a countdown at pointer down and calls onLongTap if the pointer
 * is still held when it runs out.
 */
#pragma once
// Long-tap-only listener. LongTapTime is 0 when created: nothing fires until it is set.
#include "app/Multicast.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/ui/EventData.h"

namespace emberlyn {

class UGUILongTapListener : public engine::Component,
                            public engine::IPointerDownHandler,
                            public engine::IPointerUpHandler {
 public:
  using PointerDelegate = Multicast<engine::GameObject*, const engine::PointerEventData&>;
  PointerDelegate onLongTap;
  float LongTapTime = 0;

  static UGUILongTapListener* Get(engine::GameObject* go);
  void SetLongTapTime(float time) { LongTapTime = time; }

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnDestroy() override;

  bool isDown() const { return _isDown; }
  // Can stay true for a moment after a release, because OnPointerUp only clears _isDown and the
  // routine ends at its next step.
  bool longTapRunning() const { return _longTapRoutine.valid() && !_longTapRoutine.IsDone(); }

 private:
  // Takes a copy of the event, which must last across frames.
  engine::Routine LongTapProcess(float time, engine::PointerEventData eventData);

  engine::RoutineHandle _longTapRoutine;
  bool _isDown = false;
};

}  // namespace emberlyn
