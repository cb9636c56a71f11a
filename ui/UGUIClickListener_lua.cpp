/*
 * Exposes the click listener to scripts and holds the entry point that registers the whole group
 * of UI bindings.
 */
#include "ui/UGUIClickListener.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterUGUIClickListenerBindings(lua::Binder& b) {
  auto c = b.Class<UGUIClickListener>("UGUIClickListener");
  // The lambda takes the event by value because the handler wants a non-const reference, which a
  // local copy can supply.
  c.StaticFunction("Get", &UGUIClickListener::Get)
      .Function("OnPointerClick", [](UGUIClickListener& l, engine::PointerEventData e) { l.OnPointerClick(e); });
  uibind::CallbackField(c, "onClick", &UGUIClickListener::onClick);
}

void RegisterUIBindings(lua::Binder& b) {
  // Registered ahead of the listeners because their bound handlers take this type as an argument.
  b.Class<engine::PointerEventData>("PointerEventData")
      .Constructor<>()
      .Field("pointerId", &engine::PointerEventData::pointerId)
      .Field("position", &engine::PointerEventData::position)
      .Field("delta", &engine::PointerEventData::delta)
      .Field("pressPosition", &engine::PointerEventData::pressPosition)
      .Field("scrollDelta", &engine::PointerEventData::scrollDelta)
      .Field("clickCount", &engine::PointerEventData::clickCount)
      .Field("dragging", &engine::PointerEventData::dragging);
  RegisterUGUIClickListenerBindings(b);
  RegisterUGUIEventListenerBindings(b);
  RegisterUGUILongTapListenerBindings(b);
  RegisterCanvasAdapterBindings(b);
}

}  // namespace emberlyn
