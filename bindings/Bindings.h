#pragma once
// The composition root of the script bindings: the one list of every folder's registration
// function, called explicitly by the executable at start (static initialisers in static libraries
// would be dropped by the linker). It sits above every folder, so each folder depends only on the
// ones below it.
//
// A folder declares its bindings in <Class>_lua.cpp files and exposes a registration function in a
// header of its own, e.g.
//   void emberlyn::RegisterNetWireBindings(lua::Binder&);  // net/NetWireBindings.h
// and adding the folder is one line in RegisterAllBindings() (bindings/Bindings.cpp), plus the
// folder's library in bindings/CMakeLists.txt.
namespace emberlyn {

// Adds every folder's registration function to lua::BindingRegistry (once; safe to call again).
void RegisterAllBindings();
// RegisterAllBindings, and makes the Lua host the application's script manager
// (AppMgr::hooks().createScriptMgr).
void InstallScriptHost();

}  // namespace emberlyn
