#pragma once
// What downloaded scripts may reach. Scripts come from the content host, so the interpreter gives
// them no way to native code or raw memory (no ffi, no jit control, no binary chunks, debug only
// for tracebacks, protected metatables), no processes, files only below the persistent data
// folder, only the environment values listed here, and an orderly quit in place of os.exit.
// The README's sandbox section says the same for game teams; keep the two in step.
#include <lua.hpp>

#include <optional>
#include <string>
#include <vector>

namespace emberlyn::lua {

// Environment values that os.getenv answers; every other name reads as nil.
const std::vector<std::string>& ScriptEnvironment();

// Registry field holding the ffi module for the framework's own Lua code (the pb module); the
// scripts cannot reach the registry.
inline constexpr const char* kInternalFfiKey = "emberlyn.ffi";

// Applies the limits to a state whose standard libraries are open.
void InstallSandbox(lua_State* L);

}  // namespace emberlyn::lua
