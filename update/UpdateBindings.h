#pragma once
// Script bindings of the asset registry and the manifest (update/*_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterUpdateBindings(lua::Binder& b);
}  // namespace emberlyn
