/*
 * Exposes the long-tap listener to scripts by filling one class builder. Press and release call
 * the component's own handlers, so a script can simulate a long tap through the same path as real
 * input.
 */
#include "ui/UGUILongTapListener.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterUGUILongTapListenerBindings(lua::Binder& b) {
  using L = UGUILongTapListener;
  using P = engine::PointerEventData;
  auto c =
      b.Class<L>("UGUILongTapListener")
          .About("A long-tap-only listener for a canvas element. Nothing fires until `LongTapTime` is set above 0.");
  c.StaticFunction("Get", &L::Get)
      .Doc("The listener on the object, added when it has none; nil for a nil object.", {"go"})
      .Function("SetLongTapTime", &L::SetLongTapTime)
      .Doc("Sets `LongTapTime`.", {"seconds"})
      .Field("LongTapTime", &L::LongTapTime)
      .Doc("How long, in seconds, the pointer must be held (default 0: no long taps).")
      .Function("OnPointerDown", [](L& l, P e) { l.OnPointerDown(e); })
      .Doc("Simulates a press: starts the long-tap countdown.", {"eventData"})
      .Function("OnPointerUp", [](L& l, P e) { l.OnPointerUp(e); })
      .Doc("Simulates a release: a long tap no longer fires.", {"eventData"});
  // CallbackField takes the builder as an argument, which ends the chain above; the Doc call has
  // to follow it directly to describe this property.
  uibind::CallbackField(c, "onLongTap", &L::onLongTap);
  c.Doc("`fn(go, eventData)`: the pointer was held for `LongTapTime` seconds; `eventData` is that of the press.");
}

}  // namespace emberlyn
