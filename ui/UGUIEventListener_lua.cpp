#include "ui/UGUIEventListener.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterUGUIEventListenerBindings(lua::Binder& b) {
  using L = UGUIEventListener;
  using P = engine::PointerEventData;
  auto c = b.Class<L>("UGUIEventListener")
               .About(
                   "A listener for every pointer, drag, scroll, selection and submit event of a canvas element, with a "
                   "long tap. Each callback gets the listener's own object first (not the object under the pointer); a "
                   "click is not reported during a drag or after a long tap fired.");
  c.StaticFunction("Get", &L::Get)
      .Doc("The listener on the object, added when it has none; nil for a nil object.", {"go"})
      .Function("SetLongTapTime", &L::SetLongTapTime)
      .Doc("Sets `LongTapTime`.", {"seconds"})
      .Field("LongTapTime", &L::LongTapTime)
      .Doc("How long, in seconds, the pointer must be held for a long tap (default 0.5; 0 turns long taps off).")
      // Scripts may call the handlers to simulate an event.
      .Function("OnPointerEnter", [](L& l, P e) { l.OnPointerEnter(e); })
      .Doc("Simulates the pointer entering: calls `onEnter(go, eventData)`.", {"eventData"})
      .Function("OnPointerExit", [](L& l, P e) { l.OnPointerExit(e); })
      .Doc("Simulates the pointer leaving: calls `onExit(go, eventData)`; a long tap no longer fires.", {"eventData"})
      .Function("OnPointerDown", [](L& l, P e) { l.OnPointerDown(e); })
      .Doc("Simulates a press: calls `onDown(go, eventData)` and starts the long-tap countdown.", {"eventData"})
      .Function("OnPointerUp", [](L& l, P e) { l.OnPointerUp(e); })
      .Doc("Simulates a release: stops the long-tap countdown and calls `onUp(go, eventData)`.", {"eventData"})
      .Function("OnPointerClick", [](L& l, P e) { l.OnPointerClick(e); })
      .Doc("Simulates a click: calls `onClick(go)` unless a drag runs or a long tap fired.", {"eventData"})
      .Function("OnBeginDrag", [](L& l, P e) { l.OnBeginDrag(e); })
      .Doc("Simulates a drag start: calls `onDragBegin(go, eventData)`.", {"eventData"})
      .Function("OnDrag", [](L& l, P e) { l.OnDrag(e); })
      .Doc("Simulates a drag movement: calls `onDrag(go, eventData)`.", {"eventData"})
      .Function("OnEndDrag", [](L& l, P e) { l.OnEndDrag(e); })
      .Doc("Simulates a drag end: calls `onDragEnd(go, eventData)`.", {"eventData"})
      .Function("OnScroll", [](L& l, P e) { l.OnScroll(e); })
      .Doc("Simulates a scroll: calls `onScroll(go, eventData)`.", {"eventData"})
      .Function("OnUpdateSelected",
                [](L& l) {
                  engine::BaseEventData e;
                  l.OnUpdateSelected(e);
                })
      .Doc("Simulates the per-frame update of the selected element: calls `onUpdateSelect(go)`.")
      .Function("OnSelect",
                [](L& l) {
                  engine::BaseEventData e;
                  l.OnSelect(e);
                })
      .Doc("Simulates the element being selected: calls `onSelect(go)`.")
      .Function("OnSubmit",
                [](L& l) {
                  engine::BaseEventData e;
                  l.OnSubmit(e);
                })
      .Doc("Simulates a submit: calls `onSubmit(go)`.");
  uibind::CallbackField(c, "onClick", &L::onClick);
  c.Doc("`fn(go)`: the element was clicked.");
  uibind::CallbackField(c, "onDown", &L::onDown);
  c.Doc("`fn(go, eventData)`: the pointer was pressed on the element.");
  uibind::CallbackField(c, "onDrag", &L::onDrag);
  c.Doc("`fn(go, eventData)`: the pointer moved during a drag.");
  uibind::CallbackField(c, "onDragBegin", &L::onDragBegin);
  c.Doc("`fn(go, eventData)`: a drag started.");
  uibind::CallbackField(c, "onDragEnd", &L::onDragEnd);
  c.Doc("`fn(go, eventData)`: a drag ended.");
  uibind::CallbackField(c, "onEnter", &L::onEnter);
  c.Doc("`fn(go, eventData)`: the pointer entered the element.");
  uibind::CallbackField(c, "onExit", &L::onExit);
  c.Doc("`fn(go, eventData)`: the pointer left the element.");
  uibind::CallbackField(c, "onScroll", &L::onScroll);
  c.Doc("`fn(go, eventData)`: the wheel or a scroll gesture moved over the element.");
  uibind::CallbackField(c, "onSelect", &L::onSelect);
  c.Doc("`fn(go)`: the element became selected.");
  uibind::CallbackField(c, "onUp", &L::onUp);
  c.Doc("`fn(go, eventData)`: the pointer was released.");
  uibind::CallbackField(c, "onUpdateSelect", &L::onUpdateSelect);
  c.Doc("`fn(go)`: called every frame while the element is selected.");
  uibind::CallbackField(c, "onSubmit", &L::onSubmit);
  c.Doc("`fn(go)`: a submit (confirm) on the selected element.");
  uibind::CallbackField(c, "onLongTap", &L::onLongTap);
  c.Doc("`fn(go, eventData)`: the pointer was held for `LongTapTime` seconds; `eventData` is that of the press.");
}

}  // namespace emberlyn
