#pragma once
// Sprite names to ids for the HUD's text, titles and settings.
#include <cstdint>
#include <string_view>

namespace emberlyn {

// Sprite id of a name in the atlas configuration; 0 for an empty or unknown name, or before the
// configuration is read. Once the configuration is read, an unknown name is logged once per name
// with usedBy (the call that asked), since it draws as the default sprite or as nothing.
int32_t HudSpriteNameToID(std::string_view name, std::string_view usedBy = {});

}  // namespace emberlyn
