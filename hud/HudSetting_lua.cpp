#include "hud/HUDBindings.h"
#include "hud/HudSetting.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterHudSettingBindings(lua::Binder& b) {
  using A = HudTitleAttribute;
  b.Class<A>("HudTitleAttribute")
      .Constructor<>()
      .Field("Style", &A::Style)
      .Field("clrShadow", &A::clrShadow)
      .Field("OffsetX", &A::OffsetX)
      .Field("OffsetY", &A::OffsetY)
      .Field("clrLeftUp", &A::clrLeftUp)
      .Field("clrLeftDown", &A::clrLeftDown)
      .Field("clrRightUp", &A::clrRightUp)
      .Field("clrRightDown", &A::clrRightDown)
      .Field("CharGap", &A::CharGap)
      .Field("LineGap", &A::LineGap)
      .Field("Height", &A::Height)
      .Field("AlignType", &A::AlignType)
      .Field("LockMaxHeight", &A::LockMaxHeight)
      .Field("SpriteReduceHeight", &A::SpriteReduceHeight)
      .Field("SpriteOffsetY", &A::SpriteOffsetY)
      .Field("FontOffsetY", &A::FontOffsetY);
  using E = HudTitleAttribute::Effect;
  b.Enum<E>("HudTitleAttribute.Effect", {{"None", E::None}, {"Shadow", E::Shadow}, {"Outline", E::Outline}});
  using H = HUDAlignType;
  b.Enum<H>("HUDAlignType", {{"align_left", H::align_left}, {"align_center", H::align_center},
                             {"align_right", H::align_right}});
  using T = HUDTilteType;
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
}

void RegisterHUDBindings(lua::Binder& b) {
  RegisterHudSettingBindings(b);
  RegisterHUDSystemBindings(b);
}

}  // namespace emberlyn
