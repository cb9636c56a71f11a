#pragma once
// Script bindings of the debug tools offered to the scripts (RectGizoms).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterDebugBindings(lua::Binder& b);
}  // namespace emberlyn
