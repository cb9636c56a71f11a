/*
 * Publishes the RectGizoms debugging component to Lua through the binder, so scripts can fetch it
 * with Get and set its colour and size; the help text given beside each member travels with it.
 */
#include "debug/DebugBindings.h"
#include "debug/DebugOverlays.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterDebugBindings(lua::Binder& b) {
  // Takes no binder, so what it registers is separate from the class description built on `b`
  // below.
  RegisterDebugTemplateComponents();
  b.Class<RectGizoms>("RectGizoms")
      .About(
          "A developer aid (development builds only): draws a rectangle of `Width` by `Height` on the ground plane (x "
          "and z) around its object in the gizmo view; drawing also sets the object's local scale to (`Width`, "
          "`Height`, 0).")
      .Base<engine::Component>()
      .StaticFunction("Get", &RectGizoms::Get)
      .Doc("The component on the object, added when missing; nil for a nil object.", {"go"})
      .Field("DrawColor", &RectGizoms::DrawColor)
      .Doc("The colour of the rectangle (default black).")
      .Field("Width", &RectGizoms::Width)
      .Doc("The extent along x in world units (default 1).")
      .Field("Height", &RectGizoms::Height)
      .Doc("The extent along z in world units (default 1).");
}

}  // namespace emberlyn
