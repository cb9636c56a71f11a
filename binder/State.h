#pragma once
// An interpreter state opened for the binder: standard libraries, the life record, the object
// identity cache, protected calls that report errors with the Lua traceback.
#include "binder/Function.h"
#include "binder/ScriptText.h"

namespace emberlyn::lua {

namespace detail {
inline int LifeGc(lua_State* L) {
  auto* p = static_cast<StateLifePtr*>(lua_touserdata(L, 1));
  if (p && lua_getmetatable(L, 1)) {
    lua_pop(L, 1);
    p->~StateLifePtr();
    lua_pushnil(L);
    lua_setmetatable(L, 1);  // a second call finds nothing to destroy
  }
  return 0;
}
}  // namespace detail

// Sets up the binder's registry entries on an open state (State does this itself).
inline StateLifePtr InstallBinder(lua_State* L) {
  auto life = std::make_shared<StateLife>();
  life->L = L;
  lua_pushlightuserdata(L, &detail::kLifeKey);
  void* mem = lua_newuserdata(L, sizeof(StateLifePtr));
  new (mem) StateLifePtr(life);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &detail::LifeGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // Weak-valued cache: object address -> its userdata.
  lua_pushlightuserdata(L, &detail::kCacheKey);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, &Traceback);
  life->tracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
  return life;
}

class State {
 public:
  State() {
    L_ = luaL_newstate();
    if (!L_) throw Error("cannot create a Lua state");
    luaL_openlibs(L_);
    life_ = InstallBinder(L_);
  }
  ~State() { Close(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  lua_State* L() const { return L_; }
  bool open() const { return L_ != nullptr; }
  StateLife& life() const { return *life_; }
  void SetErrorSink(std::function<void(const std::string&)> sink) { life_->errorSink = std::move(sink); }

  // Runs the hooks registered with Binder::OnClose (last first), turns every reference made
  // from this state inert and closes it.
  void Close() {
    if (!L_) return;
    auto hooks = std::move(life_->onClose);
    life_->onClose.clear();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
      if (*it) (*it)();
    }
    lua_State* L = L_;
    L_ = nullptr;
    // Inert first: finalisers that drop callbacks must not touch the closing state.
    life_->alive = false;
    life_->L = nullptr;
    lua_close(L);
  }

  // Loads and runs a chunk; errors are reported with the traceback. False on error.
  bool DoBuffer(std::string_view code, const std::string& chunkName, int nresults = 0) {
    if (!L_) return false;
    int top = lua_gettop(L_);
    PushTraceback(L_, life_.get());
    if (LoadScriptText(L_, code, chunkName, ChunkDisplayName(chunkName)) != 0) {
      life_->ReportError(lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "cannot load chunk");
      lua_settop(L_, top);
      return false;
    }
    ScriptCall call(life_.get());
    if (lua_pcall(L_, 0, nresults, top + 1) != 0) {
      const char* msg = lua_tostring(L_, -1);
      life_->ReportError(msg ? msg : "error running chunk");
      lua_settop(L_, top);
      return false;
    }
    lua_remove(L_, top + 1);
    if (nresults == 0) lua_settop(L_, top);
    return true;
  }
  bool DoString(std::string_view code, const std::string& chunkName = "=(string)") { return DoBuffer(code, chunkName); }

  // The global function of that name (dots walk tables); a miss is reported and gives an
  // empty reference.
  LuaFunction GetFunction(const std::string& name) {
    if (!L_) return LuaFunction();
    StackGuard g(L_);
    PushGlobal(name);
    if (lua_type(L_, -1) != LUA_TFUNCTION) {
      life_->ReportError("Lua function " + name + " not exists");
      return LuaFunction();
    }
    return LuaFunction(L_, -1);
  }

  LuaTable GetTable(const std::string& name) {
    if (!L_) return LuaTable();
    StackGuard g(L_);
    PushGlobal(name);
    if (!lua_istable(L_, -1)) return LuaTable();
    return LuaTable(L_, -1);
  }

  // require(name) for a module that returns a table; empty on error (reported).
  LuaTable Require(const std::string& name) {
    if (!L_) return LuaTable();
    StackGuard g(L_);
    lua_pushcfunction(L_, &Traceback);
    int handler = lua_gettop(L_);
    lua_getglobal(L_, "require");
    lua_pushlstring(L_, name.data(), name.size());
    ScriptCall call(life_.get());
    if (lua_pcall(L_, 1, 1, handler) != 0) {
      const char* msg = lua_tostring(L_, -1);
      life_->ReportError(msg ? msg : "require failed");
      return LuaTable();
    }
    if (!lua_istable(L_, -1)) {
      life_->ReportError("module " + name + " is not a table");
      return LuaTable();
    }
    return LuaTable(L_, -1);
  }

  template <class V>
  V GetGlobal(const std::string& name) {
    StackGuard g(L_);
    PushGlobal(name);
    return Stack<V>::Get(L_, -1, Site{"", name.c_str(), 0});
  }

  // Calls the global function name with the arguments, without keeping a reference to it; a
  // missing function is reported. False when missing or when the call failed.
  template <class... A>
  bool CallGlobal(const std::string& name, A&&... args) {
    if (!L_) return false;
    StackGuard g(L_);
    PushTraceback(L_, life_.get());
    int handler = lua_gettop(L_);
    PushGlobal(name);
    if (lua_type(L_, -1) != LUA_TFUNCTION) {
      life_->ReportError("Lua function " + name + " not exists");
      return false;
    }
    BorrowScope loan;
    try {
      (PushArg(L_, std::forward<A>(args)), ...);
    } catch (const Error& e) {
      life_->ReportError(e.what());
      return false;
    }
    ScriptCall call(life_.get());
    if (lua_pcall(L_, static_cast<int>(sizeof...(A)), 0, handler) != 0) {
      const char* msg = lua_tostring(L_, -1);
      life_->ReportError(msg ? msg : "error in Lua function " + name);
      return false;
    }
    return true;
  }

  void PushGlobal(const std::string& name) {
    if (name.find('.') == std::string::npos) {
      lua_getfield(L_, LUA_GLOBALSINDEX, name.c_str());
      return;
    }
    lua_pushvalue(L_, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
      size_t dot = name.find('.', start);
      std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (!lua_istable(L_, -1)) {
        lua_pop(L_, 1);
        lua_pushnil(L_);
        return;
      }
      lua_getfield(L_, -1, part.c_str());
      lua_remove(L_, -2);
      if (dot == std::string::npos) return;
      start = dot + 1;
    }
  }

 private:
  lua_State* L_ = nullptr;
  StateLifePtr life_;
};

}  // namespace emberlyn::lua
