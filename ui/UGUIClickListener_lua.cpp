#include "ui/UGUIClickListener.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterUGUIClickListenerBindings(lua::Binder& b) {
  auto c = b.Class<UGUIClickListener>("UGUIClickListener")
               .About(
                   "A click-only listener for a canvas element: set `onClick` and the function is called when the "
                   "element is clicked.");
  c.StaticFunction("Get", &UGUIClickListener::Get)
      .Doc("The listener on the object, added when it has none; nil for a nil object.", {"go"})
      .Function("OnPointerClick", [](UGUIClickListener& l, engine::PointerEventData e) { l.OnPointerClick(e); })
      .Doc("Acts as if the element were clicked: calls `onClick(go)` (for tests and simulated input).", {"eventData"});
  uibind::CallbackField(c, "onClick", &UGUIClickListener::onClick);
  c.Doc("`fn(go)`: called with the listener's object when the element is clicked; set nil to clear.");
}

void RegisterUIBindings(lua::Binder& b) {
  b.Class<engine::PointerEventData>("PointerEventData")
      .About(
          "A pointer event as the listeners receive it; make one with `PointerEventData()` to simulate an event. "
          "Positions are screen pixels with (0, 0) at the bottom-left.")
      .Constructor<>()
      .Doc("Makes an empty event record.")
      .Field("pointerId", &engine::PointerEventData::pointerId)
      .Doc("Which pointer or touch it is.")
      .Field("position", &engine::PointerEventData::position)
      .Doc("The pointer's current screen position.")
      .Field("delta", &engine::PointerEventData::delta)
      .Doc("How far the pointer moved since the last event, in pixels.")
      .Field("pressPosition", &engine::PointerEventData::pressPosition)
      .Doc("Where the pointer was pressed.")
      .Field("scrollDelta", &engine::PointerEventData::scrollDelta)
      .Doc("How far the wheel or scroll gesture moved.")
      .Field("clickCount", &engine::PointerEventData::clickCount)
      .Doc("How many clicks in a row (a double click counts 2).")
      .Field("dragging", &engine::PointerEventData::dragging)
      .Doc("True while the pointer drags.");
  RegisterUGUIClickListenerBindings(b);
  RegisterUGUIEventListenerBindings(b);
  RegisterUGUILongTapListenerBindings(b);
  RegisterCanvasAdapterBindings(b);
  RegisterCanvasBindings(b);
  RegisterListWidgetBindings(b);
  RegisterTweenBindings(b);
  RegisterWidgetBindings(b);
}

}  // namespace emberlyn
