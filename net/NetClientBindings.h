#pragma once
// Script bindings of the game client, its socket, packages and the HTTP helpers
// (GameNetClient_lua.cpp, SocketConnect_lua.cpp, HttpHelper_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterGameNetClientBindings(lua::Binder& b);
void RegisterSocketConnectBindings(lua::Binder& b);
void RegisterHttpHelperBindings(lua::Binder& b);
// All of the above.
void RegisterNetClientBindings(lua::Binder& b);
}  // namespace emberlyn
