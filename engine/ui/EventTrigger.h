/*
 * A catch-all receiver: the overridden handlers forward their event, with its kind, to Run, which
 * invokes the matching entries. Since the component implements these interfaces even with no
 * entries, ExecuteEvents treats its object as a handler of those kinds. An upward search for a
 * click, drag or scroll handler therefore stops here and does not reach a parent.
 */
#pragma once
// Receives every kind of event system event; each kind can carry configured callbacks (entries).
// Derived components override the handlers they want for themselves.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"
#include "engine/ui/UIEvent.h"

namespace engine {

// The numbering differs from the order of the base classes below, for example Drag is 5 but
// InitializePotentialDrag is 12, so match kinds by name.
enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16
};

class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
 public:
  EMBERLYN_CLONEABLE(EventTrigger)
  struct Entry {
    // An entry whose kind is not set responds to clicks.
    EventTriggerType eventID = EventTriggerType::PointerClick;
    // The callback receives the base type. For a pointer or move event it must cast the reference
    // to PointerEventData or AxisEventData to read the details.
    UIEvent<BaseEventData&> callback;
  };
  std::vector<Entry> triggers;

  // A derived class that overrides one of these handlers silences the entries of that kind unless
  // it also calls this version or Run.
  void OnPointerEnter(PointerEventData& e) override { Run(EventTriggerType::PointerEnter, e); }
  void OnPointerExit(PointerEventData& e) override { Run(EventTriggerType::PointerExit, e); }
  void OnPointerDown(PointerEventData& e) override { Run(EventTriggerType::PointerDown, e); }
  void OnPointerUp(PointerEventData& e) override { Run(EventTriggerType::PointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Run(EventTriggerType::PointerClick, e); }
  void OnInitializePotentialDrag(PointerEventData& e) override { Run(EventTriggerType::InitializePotentialDrag, e); }
  void OnBeginDrag(PointerEventData& e) override { Run(EventTriggerType::BeginDrag, e); }
  void OnDrag(PointerEventData& e) override { Run(EventTriggerType::Drag, e); }
  void OnEndDrag(PointerEventData& e) override { Run(EventTriggerType::EndDrag, e); }
  void OnDrop(PointerEventData& e) override { Run(EventTriggerType::Drop, e); }
  void OnScroll(PointerEventData& e) override { Run(EventTriggerType::Scroll, e); }
  void OnUpdateSelected(BaseEventData& e) override { Run(EventTriggerType::UpdateSelected, e); }
  void OnSelect(BaseEventData& e) override { Run(EventTriggerType::Select, e); }
  void OnDeselect(BaseEventData& e) override { Run(EventTriggerType::Deselect, e); }
  void OnMove(AxisEventData& e) override { Run(EventTriggerType::Move, e); }
  void OnSubmit(BaseEventData& e) override { Run(EventTriggerType::Submit, e); }
  void OnCancel(BaseEventData& e) override { Run(EventTriggerType::Cancel, e); }

 protected:
  // Entries sharing a kind all fire, in list order. Callbacks must not add or remove entries,
  // because that would invalidate the running loop.
  void Run(EventTriggerType id, BaseEventData& e) {
    for (auto& t : triggers)
      if (t.eventID == id) t.callback.Invoke(e);
  }
};

}  // namespace engine
