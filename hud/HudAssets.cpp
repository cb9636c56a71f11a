/*
 * Looks up sprite ids by name through the atlas manager, giving 0 without one.
 */
#include "hud/HudAssets.h"

#include <string>

#include "atlas/CAtlasMng.h"

namespace emberlyn {

int32_t HudSpriteNameToID(std::string_view name) {
  if (name.empty()) return 0;
  CAtlasMng* mng = CAtlasMng::instance();
  return mng ? mng->SpriteNameToID(std::string(name)) : 0;
}

}  // namespace emberlyn
