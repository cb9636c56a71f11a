/*
 * Makes the title attributes of the HUD and the enums that go with them visible to Lua. The calls
 * go through one binder: a class is described by a chain in which a `Doc` text follows the
 * constructor or field it explains, and an enum by a list of name and value pairs, followed by an
 * `About` that finds it by name. `RegisterHUDBindings` is the entry that also runs the HUD system
 * bindings.
 */
#include "hud/HUDBindings.h"
#include "hud/HudSetting.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterHudSettingBindings(lua::Binder& b) {
  using A = HudTitleAttribute;
  // Fields are bound by member pointer, so a renamed C++ field stops the build here, while the Lua
  // name is a separate string that scripts rely on. A new field goes in as a pair, `Field` then
  // `Doc`; a `Doc` put elsewhere would describe its neighbour.
  b.Class<A>("HudTitleAttribute")
      .About(
          "How a title segment is drawn: colours, effect, gaps, offsets and alignment. Make one with "
          "`HudTitleAttribute.New()` and set its fields.")
      .Constructor<>()
      .Doc("A new attribute with the defaults (no effect, white, no gaps).")
      .Field("Style", &A::Style)
      .Doc("Text effect: `HudTitleAttribute.Effect.None`, `Shadow` or `Outline`.")
      .Field("clrShadow", &A::clrShadow)
      .Doc("Colour of the shadow or outline.")
      .Field("OffsetX", &A::OffsetX)
      .Doc("Shadow offset in pixels, x (the outline uses it in four directions).")
      .Field("OffsetY", &A::OffsetY)
      .Doc("Shadow offset in pixels, y.")
      .Field("clrLeftUp", &A::clrLeftUp)
      .Doc("Gradient colour of a glyph's top-left corner.")
      .Field("clrLeftDown", &A::clrLeftDown)
      .Doc("Gradient colour of a glyph's bottom-left corner.")
      .Field("clrRightUp", &A::clrRightUp)
      .Doc("Gradient colour of a glyph's top-right corner.")
      .Field("clrRightDown", &A::clrRightDown)
      .Doc("Gradient colour of a glyph's bottom-right corner.")
      .Field("CharGap", &A::CharGap)
      .Doc("Pixels added after each glyph or icon.")
      .Field("LineGap", &A::LineGap)
      .Doc("Pixels between rows.")
      .Field("Height", &A::Height)
      .Doc("Nominal text height, used to centre glyphs vertically.")
      .Field("AlignType", &A::AlignType)
      .Doc("Alignment of the row (`HUDAlignType`).")
      .Field("LockMaxHeight", &A::LockMaxHeight)
      .Doc("Least row height in pixels, applied when 1 or more.")
      .Field("SpriteReduceHeight", &A::SpriteReduceHeight)
      .Doc("Row-height allowance for icons.")
      .Field("SpriteOffsetY", &A::SpriteOffsetY)
      .Doc("Vertical offset of icons in pixels.")
      .Field("FontOffsetY", &A::FontOffsetY)
      .Doc("Vertical offset of glyphs in pixels.");
  using E = HudTitleAttribute::Effect;
  // The dotted name is the one the `Style` text above points scripts to, so the two have to change
  // together.
  b.Enum<E>("HudTitleAttribute.Effect", {{"None", E::None}, {"Shadow", E::Shadow}, {"Outline", E::Outline}});
  b.About("HudTitleAttribute.Effect", "Text effects of a title segment.");
  using H = HUDAlignType;
  b.Enum<H>("HUDAlignType",
            {{"align_left", H::align_left}, {"align_center", H::align_center}, {"align_right", H::align_right}});
  b.About("HUDAlignType", "How a title row (or a floating number) is aligned about its anchor.");
  using T = HUDTilteType;
  // The list is written by hand: an enumerator added to the C++ type stays unknown to scripts
  // until it has a pair here. Scripts use these exact spellings, so changing a string breaks them
  // even when the C++ name stays.
  b.Enum<T>("HUDTilteType", {{"PlayerName", T::PlayerName},
                             {"PlayerPrestige", T::PlayerPrestige},
                             {"PlayerCorp", T::PlayerCorp},
                             {"PlayerDesignation", T::PlayerDesignation},
                             {"MonsterName", T::MonsterName},
                             {"ItemName", T::ItemName},
                             {"PetName", T::PetName},
                             {"Blood", T::Blood},
                             {"PKFlag", T::PKFlag},
                             {"HeadIcon", T::HeadIcon},
                             {"Tilte_Number", T::Tilte_Number}});
  b.About("HUDTilteType", "Title row kinds of the HUD settings.");
}

// Both sets go into the same binder, so a caller needs this one call to have the settings types
// and the system bindings together.
void RegisterHUDBindings(lua::Binder& b) {
  RegisterHudSettingBindings(b);
  RegisterHUDSystemBindings(b);
}

}  // namespace emberlyn
