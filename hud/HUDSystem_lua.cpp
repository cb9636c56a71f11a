/*
 * Publishes HUDSystem's static functions and the number kinds to Lua, together with the help text
 * for each. Nothing runs here except registration: the binder receives function addresses and enum
 * values, and a script call then lands directly in HUDSystem. The kinds are exposed so that
 * scripts can name the value they hand to the two floating number calls.
 */
#include "hud/HUDBindings.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDSystem.h"
#include "binder/Binder.h"

namespace emberlyn {

// Takes the binder by reference and keeps nothing itself, so all that is registered lives in the
// binder. The class and the enum are separate registrations on it.
void RegisterHUDSystemBindings(lua::Binder& b) {
  using H = HUDSystem;
  // Each Doc belongs to the StaticFunction just before it, so a new function goes in as a pair,
  // and its name list has to follow the C++ parameter order. The listed names may differ from the
  // C++ ones: trans is shown as target and bloodIndex as barIndex. Functions are passed by plain
  // address, so giving one of them an overload in HUDSystem would make that address ambiguous and
  // stop this from compiling.
  b.Class<H>("HUDSystem")
      .About(
          "The HUD: head titles over scene objects (rows of text, icons and bars) and floating numbers, batched into a "
          "few meshes. Call `Init` first; titles are made by id.")
      .StaticFunction("Init", &H::Init)
      .Doc(
          "Starts the HUD with the settings template and the font template (asset paths, e.g. "
          "\"Assets/ArtAssets/HudAssets/Setting/HudSetting\"); a path that does not load is reported in the log.",
          {"settingTemplatePath", "fontTemplatePath"})
      .StaticFunction("Dispose", &H::Dispose)
      .Doc("Stops the HUD's updates until the next `Init`; titles stay registered.")
      .StaticFunction("CreateTitle", &H::CreateTitle)
      .Doc(
          "Makes an empty, shown title that follows `target` (a `GameObject`), `offsetY` world units above it; returns "
          "its id (1, 2, ...; never reused).",
          {"target", "offsetY"})
      .StaticFunction("DestroyTitle", &H::DestroyTitle)
      .Doc("Removes a title; unknown ids are ignored.", {"titleID"})
      .StaticFunction("SwitchTitle", &H::SwitchTitle)
      .Doc("Shows or hides a title.", {"titleID", "show"})
      .StaticFunction("PushTextIntoTitle", &H::PushTextIntoTitle)
      .Doc(
          "Adds a text segment (HUD mark-up, e.g. \"[#ff0000]Ayla\") styled by `attribute` (`HudTitleAttribute`). Push "
          "a row's side segments with `newLine` false, then its centred segment with `newLine` true, which completes "
          "the row; the first row is the lowest. False for an unknown id.",
          {"titleID", "text", "attribute", "newLine"})
      .StaticFunction("PushIconIntoTitle", &H::PushIconIntoTitle)
      .Doc(
          "Adds an icon (an atlas sprite by name) to the title, with the same row rule; false for an unknown id. An "
          "unknown sprite name draws nothing and is logged once.",
          {"titleID", "spriteName", "attribute", "newLine"})
      .StaticFunction("PushProgressBarIntoTitle", &H::PushProgressBarIntoTitle)
      .Doc(
          "Adds a bar: a background sprite of `bgWidth` x `bgHeight` pixels and a fill sprite of `progressWidth` x "
          "`progressHeight`, initially empty. Returns the bar's index for `SetBarProgress`, or -1 for an unknown id.",
          {"titleID", "bgWidth", "bgHeight", "bgSpriteName", "progressWidth", "progressHeight", "progressSpriteName",
           "attribute", "newLine"})
      .StaticFunction("SetBarProgress", &H::SetBarProgress)
      .Doc(
          "Fills bar `barIndex` to `progress` (0 to 1, clamped); false for an unknown id or a progress that is not a "
          "finite number.",
          {"titleID", "barIndex", "progress"})
      .StaticFunction("AddHudNumber", &H::AddHudNumber)
      .Doc(
          "Shows a floating number of `kind` (`HUDNumberRenderType`) over `target`: the kind's head image when "
          "`showHead`, and with `haveNumber` the digits of `number` behind a plus sign when `showAdd`, or a minus sign "
          "when `showSub` or the number is negative. Kinds, sprites and curves come from the HUD settings.",
          {"target", "kind", "haveNumber", "number", "showHead", "showAdd", "showSub"})
      .StaticFunction("AddHudNumberStr", &H::AddHudNumberStr)
      .Doc("Shows a floating text of digit and extra-character sprites of `kind` over `target`.",
           {"target", "kind", "text", "showAdd", "showSub", "showHead"});
  using K = HUDNumberRenderType;
  // Values come from the C++ constants, so renumbering the enum needs no change here, but a new
  // kind stays unknown to scripts until it gets a line of its own. The strings are what scripts
  // write, so respelling one breaks them; HUB_SHOW_DODGE is spelled the same on both sides.
  // AddHudNumber takes the kind as a plain int32_t, so its signature does not limit callers to
  // this list.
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
  // The enum's help is attached by name, so this string has to match the one given to Enum above.
  b.About("HUDNumberRenderType",
          "Floating number kinds: each has its sprites, curves and offsets in the HUD settings.");
}

}  // namespace emberlyn
