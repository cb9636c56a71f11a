#pragma once
// The Lua host's own script bindings (engine value types, scene objects, components).
namespace emberlyn {
namespace lua {
class Binder;
}

void RegisterEngineTypeBindings(lua::Binder& b);

}  // namespace emberlyn
