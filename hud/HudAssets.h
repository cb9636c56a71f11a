#pragma once
// What the HUD asks of the atlas manager and the asset loader, in one place.
#include <cstdint>
#include <string_view>

namespace engine {
class GameObject;
}

namespace emberlyn {

// Sprite id of a name in the atlas configuration; 0 for an empty or unknown name, or before the
// configuration is read.
int32_t HudSpriteNameToID(std::string_view name);

// A new instance of the HUD settings asset (a scene object), or null when it cannot be loaded.
engine::GameObject* HudLoadSettingObject();

}  // namespace emberlyn
