#pragma once
// Registration of every folder's script bindings, called explicitly by the executable at start
// (static initialisers in static libraries would be dropped by the linker).
//
// A folder declares its bindings in <Class>_lua.cpp files and exposes one function, e.g.
//   void emberlyn::RegisterNetBindings(lua::Binder&);      // net/NetBindings.h
// and adds it to RegisterAllBindings() in lua/Bindings.cpp.
namespace emberlyn {
namespace lua {
class Binder;
}

void RegisterEngineTypeBindings(lua::Binder& b);

// Adds every folder's registration function to lua::BindingRegistry (once; safe to call again).
void RegisterAllBindings();
// RegisterAllBindings, and makes the Lua host the application's script manager
// (AppMgr::hooks().createScriptMgr).
void InstallScriptHost();

}  // namespace emberlyn
