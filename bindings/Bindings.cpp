/*
 * Fills the shared binding registry with the folders' registration functions and sets the hook
 * that builds the Lua script manager. Functions are passed by address, not called here.
 */
#include "bindings/Bindings.h"

#include "app/AppBindings.h"
#include "app/AppMgr.h"
#include "atlas/AtlasBindings.h"
#include "hud/HUDBindings.h"
#include "lua/LuaBindings.h"
#include "lua/LuaMgr.h"
#include "binder/Binder.h"
#include "net/NetClientBindings.h"
#include "net/NetWireBindings.h"
#include "platform/PlatformBindings.h"
#include "platform/SaveAdBindings.h"
#include "ui/UIBindings.h"
#include "resources/ResourcesBindings.h"
#include "views/ViewBindings.h"
#if EMBERLYN_DEVELOPMENT
#include "debug/DebugBindings.h"
#endif

namespace emberlyn {

void RegisterAllBindings() {
  auto& r = lua::BindingRegistry::Instance();
  r.Add(&RegisterEngineTypeBindings);
  r.Add(&RegisterAppBindings);
  r.Add(&RegisterResourcesBindings);
  r.Add(&RegisterNetWireBindings);
  r.Add(&RegisterNetClientBindings);
  r.Add(&RegisterUIBindings);
  r.Add(&RegisterHUDBindings);
  r.Add(&RegisterAtlasBindings);
  r.Add(&RegisterPlatformBindings);
  r.Add(&RegisterSaveAdBindings);
  r.Add(&RegisterViewsBindings);
#if EMBERLYN_DEVELOPMENT
  // This guard matches the one around the debug header's include, so change both together.
  r.Add(&RegisterDebugBindings);  // development builds only
#endif
}

void InstallScriptHost() {
  RegisterAllBindings();
  // Nothing is built yet: each call of the hook makes a new LuaMgr, owned by the caller through
  // the returned unique_ptr.
  AppMgr::hooks().createScriptMgr = [] { return std::make_unique<lua::LuaMgr>(); };
}

}  // namespace emberlyn
