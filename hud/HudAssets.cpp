#include "hud/HudAssets.h"

namespace emberlyn {

int32_t HudSpriteNameToID(std::string_view name) {
  if (name.empty()) return 0;
  return 0;
}

engine::GameObject* HudLoadSettingObject() { return nullptr; }

}  // namespace emberlyn
