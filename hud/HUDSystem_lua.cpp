#include "hud/HUDBindings.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDSystem.h"
#include "binder/Binder.h"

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
  using K = HUDNumberRenderType;
  b.Enum<K>("HUDNumberRenderType", {{"HUD_SHOW_EXP_ADD", K::HUD_SHOW_EXP_ADD},
                                    {"HUD_SHOW_LIFE_EXP", K::HUD_SHOW_LIFE_EXP},
                                    {"HUD_SHOW_MONEY_ADD", K::HUD_SHOW_MONEY_ADD},
                                    {"HUD_SHOW_XINFA", K::HUD_SHOW_XINFA},
                                    {"HUD_SHOW_HP_HURT", K::HUD_SHOW_HP_HURT},
                                    {"HUD_SHOW_COMMON_ATTACK", K::HUD_SHOW_COMMON_ATTACK},
                                    {"HUD_SHOW_CT_ATTACKED", K::HUD_SHOW_CT_ATTACKED},
                                    {"HUD_SHOW_CT_ATTACK", K::HUD_SHOW_CT_ATTACK},
                                    {"HUD_SHOW_ABSORB", K::HUD_SHOW_ABSORB},
                                    {"HUB_SHOW_DODGE", K::HUB_SHOW_DODGE},
                                    {"HUD_SHOW_RECOVER_HP", K::HUD_SHOW_RECOVER_HP},
                                    {"HUD_SHOW_PET_ATTACK", K::HUD_SHOW_PET_ATTACK}});
}

}  // namespace emberlyn
