/*
 * Declares a component that keeps press, drag and long tap state and offers canvas events as
 * public callback fields. Code obtains it through Get and adds callbacks, and the event system
 * then calls the overridden handlers. The state is written by those handlers and by the long tap
 * routine, and outside code reads it through the const getters.
 */
#pragma once
// Pointer, drag, scroll, selection and submit listener for canvas elements, with a long tap. A click
// is not reported while a drag runs or after a long tap fired (until the next pointer down).
#include "app/Multicast.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventTrigger.h"

namespace emberlyn {

class UGUIEventListener : public engine::EventTrigger {
 public:
  using VoidDelegate = Multicast<engine::GameObject*>;
  using PointerDelegate = Multicast<engine::GameObject*, const engine::PointerEventData&>;

  VoidDelegate onClick;
  PointerDelegate onDown;
  PointerDelegate onDrag;
  PointerDelegate onDragBegin;
  PointerDelegate onDragEnd;
  PointerDelegate onEnter;
  PointerDelegate onExit;
  PointerDelegate onScroll;
  VoidDelegate onSelect;
  PointerDelegate onUp;
  VoidDelegate onUpdateSelect;
  VoidDelegate onSubmit;
  PointerDelegate onLongTap;
  // Counted in fixed step time and read at pointer down, so a change made during a countdown
  // applies to the next press. Zero or less turns the long tap off.
  float LongTapTime = 0.5f;

  static UGUIEventListener* Get(engine::GameObject* go);
  void SetLongTapTime(float time) { LongTapTime = time; }

  void OnPointerEnter(engine::PointerEventData& eventData) override;
  void OnPointerExit(engine::PointerEventData& eventData) override;
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;
  void OnScroll(engine::PointerEventData& eventData) override;
  void OnUpdateSelected(engine::BaseEventData& eventData) override;
  void OnSelect(engine::BaseEventData& eventData) override;
  void OnSubmit(engine::BaseEventData& eventData) override;
  void OnDestroy() override;

  bool isDown() const { return _isDown; }
  bool isInDrag() const { return _isInDrag; }
  bool isInLongTap() const { return _isInLongTap; }
  // False before a countdown begins, once it ends and after StopLongTap.
  bool longTapRunning() const { return _longTapRoutine.valid() && !_longTapRoutine.IsDone(); }

 private:
  // The event is taken by value because the coroutine outlives the handler call that supplied the
  // reference.
  engine::Routine LongTapProcess(float time, engine::PointerEventData eventData);
  void StopLongTap();

  engine::RoutineHandle _longTapRoutine;
  bool _isDown = false;
  bool _isInDrag = false;
  bool _isInLongTap = false;
};

}  // namespace emberlyn
