#pragma once
// Script bindings of the save store and the rewarded-video ads (platform/SaveHelper_lua.cpp,
// platform/AdHelper_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterSaveHelperBindings(lua::Binder& b);
void RegisterAdHelperBindings(lua::Binder& b);
// Both of the above.
void RegisterSaveAdBindings(lua::Binder& b);
}  // namespace emberlyn
