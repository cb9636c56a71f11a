#include "hud/HUDBindings.h"
#include "hud/HUDSystem.h"
#include "lua/bind/Binder.h"

namespace emberlyn {

void RegisterHUDSystemBindings(lua::Binder& b) {
  using H = HUDSystem;
  b.Class<H>("HUDSystem")
      .StaticFunction("Init", &H::Init)
      .StaticFunction("Dispose", &H::Dispose)
      .StaticFunction("CreateTitle", &H::CreateTitle)
      .StaticFunction("DestroyTitle", &H::DestroyTitle)
      .StaticFunction("SwitchTitle", &H::SwitchTitle)
      .StaticFunction("PushTextIntoTitle", &H::PushTextIntoTitle)
      .StaticFunction("PushIconIntoTitle", &H::PushIconIntoTitle)
      .StaticFunction("PushProgressBarIntoTitle", &H::PushProgressBarIntoTitle)
      .StaticFunction("SetBarProgress", &H::SetBarProgress)
      .StaticFunction("AddHudNumber", &H::AddHudNumber)
      .StaticFunction("AddHudNumberStr", &H::AddHudNumberStr);
}

}  // namespace emberlyn
