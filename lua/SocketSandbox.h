#pragma once
// socket.core for downloaded scripts: TCP and UDP connect only to the hosts ScriptHosts allows
// (names resolved first, the numeric address handed on, so a second lookup cannot differ); binding,
// listening and adopting a descriptor are refused. Refusals are script errors naming the setting.
#include <lua.hpp>

namespace emberlyn::lua {

// Confines the socket.core module table at idx and the socket classes it registered.
void ConfineSockets(lua_State* L, int idx);

}  // namespace emberlyn::lua
