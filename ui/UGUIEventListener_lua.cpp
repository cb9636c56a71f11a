/*
 * Registers the full listener with the script binder: lookup, the long tap time, the handlers and
 * the callback fields. Simulated events run the same code as real ones, so they change the same
 * state: after a script calls OnBeginDrag no click gets through until OnEndDrag runs, and
 * OnPointerDown can start a long tap countdown.
 */
#include "ui/UGUIEventListener.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterUGUIEventListenerBindings(lua::Binder& b) {
  using L = UGUIEventListener;
  using P = engine::PointerEventData;
  auto c = b.Class<L>("UGUIEventListener");
  c.StaticFunction("Get", &L::Get)
      .Function("SetLongTapTime", &L::SetLongTapTime)
      .Field("LongTapTime", &L::LongTapTime)
      // Scripts may call the handlers to simulate an event.
      .Function("OnPointerEnter", [](L& l, P e) { l.OnPointerEnter(e); })
      .Function("OnPointerExit", [](L& l, P e) { l.OnPointerExit(e); })
      .Function("OnPointerDown", [](L& l, P e) { l.OnPointerDown(e); })
      .Function("OnPointerUp", [](L& l, P e) { l.OnPointerUp(e); })
      .Function("OnPointerClick", [](L& l, P e) { l.OnPointerClick(e); })
      .Function("OnBeginDrag", [](L& l, P e) { l.OnBeginDrag(e); })
      .Function("OnDrag", [](L& l, P e) { l.OnDrag(e); })
      .Function("OnEndDrag", [](L& l, P e) { l.OnEndDrag(e); })
      .Function("OnScroll", [](L& l, P e) { l.OnScroll(e); })
      .Function("OnUpdateSelected", [](L& l) {
        // The handler ignores its argument, so a default event is enough and scripts pass nothing.
        engine::BaseEventData e;
        l.OnUpdateSelected(e);
      })
      .Function("OnSelect", [](L& l) {
        engine::BaseEventData e;
        l.OnSelect(e);
      })
      .Function("OnSubmit", [](L& l) {
        engine::BaseEventData e;
        l.OnSubmit(e);
      });
  // Scripts see one function per field: onClick, onSelect, onUpdateSelect and onSubmit receive the
  // object alone, and the others receive the event data as well.
  uibind::CallbackField(c, "onClick", &L::onClick);
  uibind::CallbackField(c, "onDown", &L::onDown);
  uibind::CallbackField(c, "onDrag", &L::onDrag);
  uibind::CallbackField(c, "onDragBegin", &L::onDragBegin);
  uibind::CallbackField(c, "onDragEnd", &L::onDragEnd);
  uibind::CallbackField(c, "onEnter", &L::onEnter);
  uibind::CallbackField(c, "onExit", &L::onExit);
  uibind::CallbackField(c, "onScroll", &L::onScroll);
  uibind::CallbackField(c, "onSelect", &L::onSelect);
  uibind::CallbackField(c, "onUp", &L::onUp);
  uibind::CallbackField(c, "onUpdateSelect", &L::onUpdateSelect);
  uibind::CallbackField(c, "onSubmit", &L::onSubmit);
  uibind::CallbackField(c, "onLongTap", &L::onLongTap);
}

}  // namespace emberlyn
