/*
 * Gives sprite id 0 for every name, empty or not.
 */
#include "hud/HudSprites.h"

namespace emberlyn {

int32_t HudSpriteNameToID(std::string_view name) {
  if (name.empty()) return 0;
  return 0;
}

}  // namespace emberlyn
