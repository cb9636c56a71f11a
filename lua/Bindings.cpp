#include "lua/Bindings.h"

#include "app/AppBindings.h"
#include "app/AppMgr.h"
#include "lua/LuaMgr.h"
#include "lua/bind/Binder.h"
#include "net/NetClientBindings.h"
#include "net/NetWireBindings.h"
#include "platform/PlatformBindings.h"
#include "platform/SaveAdBindings.h"
#include "ui/UIBindings.h"
#include "update/UpdateBindings.h"

namespace emberlyn {

void RegisterAllBindings() {
  auto& r = lua::BindingRegistry::Instance();
  r.Add(&RegisterEngineTypeBindings);
  r.Add(&RegisterAppBindings);
  r.Add(&RegisterUpdateBindings);
  r.Add(&RegisterNetWireBindings);
  r.Add(&RegisterNetClientBindings);
  r.Add(&RegisterUIBindings);
  r.Add(&RegisterPlatformBindings);
  r.Add(&RegisterSaveAdBindings);
}

void InstallScriptHost() {
  RegisterAllBindings();
  // This stores just the factory; a LuaMgr comes into being when the hook is called.
  AppMgr::hooks().createScriptMgr = [] { return std::make_unique<lua::LuaMgr>(); };
}

}  // namespace emberlyn
