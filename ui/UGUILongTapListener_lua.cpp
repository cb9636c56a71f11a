/*
 * Gives scripts the long tap listener: lookup, the hold time, both pointer handlers and the
 * callback. Since the time starts at 0, a script must set it before a press can lead to a long
 * tap.
 */
#include "ui/UGUILongTapListener.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterUGUILongTapListenerBindings(lua::Binder& b) {
  using L = UGUILongTapListener;
  using P = engine::PointerEventData;
  auto c = b.Class<L>("UGUILongTapListener");
  c.StaticFunction("Get", &L::Get)
      .Function("SetLongTapTime", &L::SetLongTapTime)
      .Field("LongTapTime", &L::LongTapTime)
      .Function("OnPointerDown", [](L& l, P e) { l.OnPointerDown(e); })
      .Function("OnPointerUp", [](L& l, P e) { l.OnPointerUp(e); });
  uibind::CallbackField(c, "onLongTap", &L::onLongTap);
}

}  // namespace emberlyn
