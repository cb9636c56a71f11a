#pragma once
// Script bindings of the asset registry and the manifest (resources/*_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterResourcesBindings(lua::Binder& b);
}  // namespace emberlyn
