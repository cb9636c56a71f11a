#pragma once
// Script bindings of the HUD (hud/*_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
// HudTitleAttribute (constructible, every field writable) and the HUDAlignType, HUDTilteType and
// HudTitleAttribute.Effect values.
void RegisterHudSettingBindings(lua::Binder& b);
// HUDSystem, the scripts' HUD facade (static functions), and the HUDNumberRenderType values.
void RegisterHUDSystemBindings(lua::Binder& b);
// All of the above.
void RegisterHUDBindings(lua::Binder& b);
}  // namespace emberlyn
