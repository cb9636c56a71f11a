#pragma once
// Script bindings of the platform services (platform/*_lua.cpp): SDK.SDKWrapper and SdkUtils, the
// analytics facade and the device helpers.
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterSdkBindings(lua::Binder& b);
void RegisterAnalyticsBindings(lua::Binder& b);
void RegisterDeviceUtilsBindings(lua::Binder& b);
// All of the above.
void RegisterPlatformBindings(lua::Binder& b);
}  // namespace emberlyn
