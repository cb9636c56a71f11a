#pragma once
// Sprite names to ids for the HUD's text, titles and settings.
#include <cstdint>
#include <string_view>

namespace emberlyn {

// Sprite id of a name in the atlas configuration; 0 for an empty or unknown name, or before the
// configuration is read.
int32_t HudSpriteNameToID(std::string_view name);

}  // namespace emberlyn
