#pragma once
// Script bindings of the application core (files app/*_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterAppBehaviourBindings(lua::Binder& b);
void RegisterAppMgrBindings(lua::Binder& b);
void RegisterAppConstBindings(lua::Binder& b);
void RegisterLogUtilsBindings(lua::Binder& b);
void RegisterUtilsBindings(lua::Binder& b);
// All of the above.
void RegisterAppBindings(lua::Binder& b);
}  // namespace emberlyn
