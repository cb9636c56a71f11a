#pragma once
// Script bindings of the scene views and data components (views/*_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterViewsBindings(lua::Binder& b);
}  // namespace emberlyn
