#include "debug/DebugBindings.h"
#include "debug/DebugOverlays.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterDebugBindings(lua::Binder& b) {
  RegisterDebugTemplateComponents();
  b.Class<RectGizoms>("RectGizoms")
      .Base<engine::Component>()
      .StaticFunction("Get", &RectGizoms::Get)
      .Field("DrawColor", &RectGizoms::DrawColor)
      .Field("Width", &RectGizoms::Width)
      .Field("Height", &RectGizoms::Height);
}

}  // namespace emberlyn
