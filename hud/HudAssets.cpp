#include "hud/HudAssets.h"

#include <set>
#include <string>

#include "atlas/CAtlasMng.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace emberlyn {

namespace {

std::set<std::string, std::less<>>& Reported() {
  static std::set<std::string, std::less<>> names;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    engine::Engine::OnReset([] { names.clear(); });
  }
  return names;
}

}  // namespace

int32_t HudSpriteNameToID(std::string_view name, std::string_view usedBy) {
  if (name.empty()) return 0;
  CAtlasMng* mng = CAtlasMng::instance();
  if (!mng) return 0;
  const int32_t id = mng->SpriteNameToID(std::string(name));
  // Before the configuration is read every name is unknown: that is not a mistake of the caller.
  if (id == 0 && !usedBy.empty() && mng->m_bInitCfg && mng->GetAllSpriteNumb() > 0 && Reported().emplace(name).second)
    engine::Debug::LogError("HUD: unknown sprite \"" + std::string(name) + "\" (asked by " + std::string(usedBy) +
                            "): no atlas has it");
  return id;
}

}  // namespace emberlyn
