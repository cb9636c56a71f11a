#include "lua/SocketSandbox.h"

#include <string>

#include "net/ScriptHosts.h"

namespace emberlyn::lua {
namespace {

constexpr const char* kClasses[] = {"tcp{master}", "tcp{client}", "tcp{server}", "udp{unconnected}", "udp{connected}"};

// The allowed numeric address of (host, port) at the given argument positions, or a script error.
std::string CheckedAddress(lua_State* L, const char* what, int hostArg, int portArg) {
  std::string host = luaL_checkstring(L, hostArg);
  lua_Integer port = luaL_checkinteger(L, portArg);
  std::string why;
  std::optional<std::string> address;
  if (port >= 1 && port <= 65535) {
    address = ScriptHosts::Check(host, static_cast<int>(port), why);
  } else {
    why = host + ":" + std::to_string(port) + " is refused: no such port";
  }
  if (!address) {
    std::string msg = std::string("socket.core ") + what + ": " + why;
    lua_pushlstring(L, msg.data(), msg.size());
    lua_error(L);
  }
  return *address;
}

// Calls the original (upvalue 1) with the arguments, the host argument replaced by the address.
int CallWithAddress(lua_State* L, int hostArg, const std::string& address) {
  lua_pushlstring(L, address.data(), address.size());
  lua_replace(L, hostArg);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// sock:connect(host, port), sock:setpeername(host, port) (udp: "*" disconnects).
int Connect(lua_State* L) {
  const char* what = lua_tostring(L, lua_upvalueindex(2));
  if (lua_type(L, 2) == LUA_TSTRING && std::string(lua_tostring(L, 2)) == "*") {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
  }
  std::string address = CheckedAddress(L, what, 2, 3);
  return CallWithAddress(L, 2, address);
}

// udp:sendto(data, host, port)
int SendTo(lua_State* L) {
  std::string address = CheckedAddress(L, "sendto", 3, 4);
  return CallWithAddress(L, 3, address);
}

// socket.connect(host, port [, localhost, localport [, family]]): no local address.
int GlobalConnect(lua_State* L) {
  if (!lua_isnoneornil(L, 3) || !lua_isnoneornil(L, 4)) {
    return luaL_error(
        L, "socket.core connect: a local address is refused (scripts may not bind; they reach only the hosts in %s)",
        ScriptHosts::kSetting);
  }
  std::string address = CheckedAddress(L, "connect", 1, 2);
  return CallWithAddress(L, 1, address);
}

int Refused(lua_State* L) {
  return luaL_error(
      L,
      "socket.core %s is not available to scripts (they may not bind or listen; they connect only to the hosts in %s)",
      lua_tostring(L, lua_upvalueindex(1)), ScriptHosts::kSetting);
}

void Replace(lua_State* L, int table, const char* name, lua_CFunction fn) {
  lua_getfield(L, table, name);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushstring(L, name);
  lua_pushcclosure(L, fn, 2);
  lua_setfield(L, table, name);
}

void Refuse(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  bool present = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!present) return;
  lua_pushstring(L, name);
  lua_pushcclosure(L, &Refused, 1);
  lua_setfield(L, table, name);
}

}  // namespace

void ConfineSockets(lua_State* L, int idx) {
  int top = lua_gettop(L);
  if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = top + idx + 1;
  if (lua_istable(L, idx)) {
    lua_getfield(L, idx, "connect");
    if (lua_isfunction(L, -1)) {
      lua_pushcclosure(L, &GlobalConnect, 1);
      lua_setfield(L, idx, "connect");
    } else {
      lua_pop(L, 1);
    }
  }
  // Class method tables may be shared between classes: each is confined once.
  lua_newtable(L);
  int seen = lua_gettop(L);
  for (const char* cls : kClasses) {
    lua_getfield(L, LUA_REGISTRYINDEX, cls);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    lua_getfield(L, -1, "__index");
    int methods = lua_gettop(L);
    lua_pushvalue(L, methods);
    lua_rawget(L, seen);
    bool done = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (lua_istable(L, methods) && !done) {
      lua_pushvalue(L, methods);
      lua_pushboolean(L, 1);
      lua_rawset(L, seen);
      Replace(L, methods, "connect", &Connect);
      Replace(L, methods, "setpeername", &Connect);
      Replace(L, methods, "sendto", &SendTo);
      for (const char* name : {"bind", "listen", "setsockname", "accept", "setfd"}) Refuse(L, methods, name);
    }
    lua_settop(L, seen);
  }
  lua_settop(L, top);
}

}  // namespace emberlyn::lua
