// Every bound function, property setter and callback field, called from a script with hostile
// arguments: nil, NaN, +-inf, 2^31, -2^31, 2^31-1, 3e38 (near the largest float), +-1e300, empty
// and 1 MiB strings, a destroyed object, an object of another class, a boolean and a table. The
// members come from the binder's own records (the ones `emberlyn api` prints), so a new binding is walked without
// listing it here. Each call must return or raise a script error; afterwards the state still runs a chunk. Under the
// sanitizer build the same walk catches any memory or undefined-behaviour fault, and an allocation above 1 GiB (a count
// or size taken from a script without a cap) ends the run.
#include <gtest/gtest.h>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/AppBehaviour.h"
#include "app/AppConst.h"
#include "app/AppMgr.h"
#include "bindings/Bindings.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Canvas.h"
#include "lua/LuaState.h"
#include "lua/ScriptLoader.h"
#include "binder/Api.h"
#include "tests/support/temp_dir.h"
#include "resources/Assets.h"

#if defined(__SANITIZE_ADDRESS__)
// A binding that takes a size from a script without a cap asks for gigabytes: make that a report.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024"; }
#endif

namespace emberlyn::testing {
namespace {

using lua::ApiMember;

// Members the walk leaves alone, each for a reason of its own. Everything else is called.
const std::set<std::string> kSkipped = {
    // End or restart the application; the rest of the walk would run on a quitting app.
    "AppBehaviour.QuitApp", "AppBehaviour:Quit", "SDK.SDKWrapper:Exit", "SDK.SDKWrapper:ExitGame",
    "SDK.SDKWrapper:RestartApplication",
    // The start-up and shutdown sequences: the update fetches from the content host.
    "AppMgr.Start", "AppMgr.Dispose",
    // Open connections (the walk would wait on name lookups and connects of hostile addresses).
    "GameNetClient:Open", "GameNetClient:Send", "GameNetClient:SendCurAction", "GameNetClient:ReBuildHearbeat",
    "SocketConnect:Connect", "SocketConnect:ReBuildHearbeat", "SocketConnect:Send", "HttpHelper.GetFromUrl",
    "HttpHelper.PostAsync", "HttpHelper.PostDataToUrl", "HttpHelper.PostJsonToUrl",
    // Take file paths from the script; their path checks have tests of their own.
    "SaveHelper.*", "CameraUtil.*", "EncryptUtils.GetFileMd5"};

// Texts of C++ library errors: a refusal should say what was wrong with the argument instead.
bool LooksInternal(const std::string& e) {
  for (const char* s : {"bad_alloc", "length_error", "vector::", "basic_string", "_M_", "std::", "stoi", "stod"})
    if (e.find(s) != std::string::npos) return true;
  return false;
}

const char* KindName(ApiMember::Kind k) {
  switch (k) {
    case ApiMember::Kind::Constructor:
      return "constructor";
    case ApiMember::Kind::StaticFunction:
      return "static";
    case ApiMember::Kind::Function:
      return "method";
    case ApiMember::Kind::StaticProperty:
      return "sproperty";
    case ApiMember::Kind::Property:
      return "property";
    case ApiMember::Kind::Constant:
      return "constant";
    case ApiMember::Kind::Callback:
      return "callback";
    case ApiMember::Kind::EnumValue:
      return "enum";
  }
  return "";
}

// The walker. Global `walk` holds: api (classes with their members), skipped (set of names).
// walk.prepare(cls) makes the class's instances and a destroyed one; walk.run(cls) calls every
// member; both return a list of findings (texts).
constexpr const char* kWalker = R"LUA(
local walk = walk
local api, skipped = walk.api, walk.skipped
local big = string.rep("x", 1048576)
local findings = {}
local instances, deadOf = {}, {}

local function finding(s) findings[#findings + 1] = s end
local calls = 0
walk.unreached = {}

local function lookup(path)
  local t = _G
  for part in path:gmatch("[^.]+") do
    if type(t) ~= "table" then return nil end
    local ok, v = pcall(function() return t[part] end)
    if not ok then return nil end
    t = v
  end
  return t
end

local function alive(o)
  if o == nil then return false end
  local ok, s = pcall(tostring, o)
  return ok and not tostring(s):find(": destroyed$")
end

local function newHost()
  local ok, g = pcall(GameObject.Create, "walk host")
  return ok and g or nil
end
local host = newHost()
local function liveHost()
  if not alive(host) then host = newHost() end
  return host
end

local function bare(t)
  if t == nil then return "" end
  return (t:gsub("%?$", ""))
end

local function plausible(t)
  if t == nil or t == "" or t == "..." or t == "nil" then return nil end
  if t:sub(-1) == "?" then return nil end
  local first = t:match("^([^|]+)|")
  if first then return plausible(first) end
  if t == "integer" or t == "number" or t == "any" then return 1 end
  local lo, hi = t:match("^%a+ (%-?%d+)%.%.(%-?%d+)$")  -- a capped number: 1 where the cap allows
  if lo then return math.min(math.max(1, tonumber(lo)), tonumber(hi)) end
  if t == "boolean" then return false end
  if t == "string" then return "walk" end
  if t:match("^function") then return function() end end
  if t:sub(1, 1) == "{" then return {} end
  if t == "GameObject" then return liveHost() end
  local i = instances[t]
  if i and alive(i) then return i end
  return nil
end

local function plausibleArgs(m)
  local a = {}
  for i, t in ipairs(m.args) do a[i] = plausible(t) end
  return a
end

local function isSkipped(cls, m)
  local sep = (m.kind == "method" or m.kind == "property" or m.kind == "callback") and ":" or "."
  return skipped[cls.name .. sep .. m.name] or skipped[cls.name .. ".*"]
end

-- Calls f(...) protected; a failure must be a script error with a text of our own.
local function check(where, f, ...)
  calls = calls + 1
  local ok, err = pcall(f, ...)
  if not ok then
    if type(err) ~= "string" then
      finding(where .. ": raised a " .. type(err) .. " instead of a script error")
    elseif walk.internal(err) then
      finding(where .. ": unclear error: " .. err:sub(1, 200))
    end
  end
  return ok, err
end

local wrongObject = AnimationCurve.New()
local otherWrong = Color.New(0, 0, 0)
local deadGameObject = GameObject.Create("walk dead")
GameObject.Destroy(deadGameObject)

local function hostiles(t)
  local dead = deadOf[bare(t)] or deadGameObject
  local wrong = bare(t) == "AnimationCurve" and otherWrong or wrongObject
  return {
    {"nil", nil}, {"NaN", 0 / 0}, {"inf", 1 / 0}, {"-inf", -1 / 0}, {"2^31", 2 ^ 31}, {"-2^31", -2 ^ 31},
    {"2^31-1", 2 ^ 31 - 1}, {"3e38", 3e38}, {"1e300", 1e300}, {"-1e300", -1e300}, {"empty string", ""}, {"1 MiB string", big},
    {"destroyed object", dead}, {"object of another class", wrong}, {"boolean", true}, {"table", {}},
  }
end

local byName = {}
for _, c in ipairs(api) do byName[c.name] = c end

-- Ways to make an object of a class: its constructor, static functions and properties of any class
-- answering it, and properties of objects already made.
local producers = {}
for _, c in ipairs(api) do
  for _, m in ipairs(c.members) do
    local r = bare(m.result)
    if r ~= "" and byName[r] and not isSkipped(c, m) and
       (m.kind == "constructor" or m.kind == "static" or m.kind == "sproperty" or m.kind == "property" or
        m.kind == "method") then
      producers[r] = producers[r] or {}
      table.insert(producers[r], {cls = c, m = m})
    end
  end
end

local function tryProduce(name)
  for _, p in ipairs(producers[name] or {}) do
    local c, m = p.cls, p.m
    local ok, v
    if m.kind == "constructor" or m.kind == "static" then
      local t = lookup(c.name)
      local f = t and t[m.name]
      if type(f) == "function" then ok, v = check(c.name .. "." .. m.name, f, unpack(plausibleArgs(m), 1, #m.args)) end
    elseif m.kind == "sproperty" then
      local t = lookup(c.name)
      if t then ok, v = check(c.name .. "." .. m.name, function() return t[m.name] end) end
    else
      local o = instances[c.name]
      if o and alive(o) then
        if m.kind == "property" then
          ok, v = check(c.name .. ":" .. m.name, function() return o[m.name] end)
        else
          ok, v = check(c.name .. ":" .. m.name, function() return o[m.name](o, unpack(plausibleArgs(m), 1, #m.args)) end)
        end
      end
    end
    if ok and v ~= nil and type(v) == "userdata" and alive(v) then return v end
  end
  return nil
end

local function isA(cname, want)
  while cname and cname ~= "" do
    if cname == want then return true end
    cname = byName[cname] and byName[cname].base
  end
  return false
end

local function produce(name)
  if instances[name] and alive(instances[name]) then return instances[name] end
  local v = tryProduce(name)
  if not v then
    -- An object of a derived class serves for the members of its base.
    for _, c in ipairs(api) do
      local o = instances[c.name]
      if c.name ~= name and isA(c.name, name) and o and alive(o) then v = o break end
    end
  end
  instances[name] = v
  return v
end

-- Objects of every class once, in rounds, so that objects made from other objects come too.
function walk.seed()
  for _ = 1, 4 do
    for _, c in ipairs(api) do
      if not c.module and not c.enum then produce(c.name) end
    end
  end
  findings = {}
  return findings
end

function walk.prepare(name)
  findings = {}
  produce(name)
  -- A destroyed object of the class itself: made on a host of its own that is then destroyed.
  local saved, savedHost = instances[name], host
  instances[name] = nil
  host = newHost()
  local d = tryProduce(name)
  if d and rawequal(d, saved) then d = nil end
  if host then GameObject.Destroy(host) end
  host = savedHost
  instances[name] = saved
  deadOf[name] = d
  return findings
end

-- Every call gets a fresh host object, so that what one call builds (copies of the host into
-- itself, components) does not pile up over the next ones; the old one goes at the frame's end.
local function freshHost()
  if host and alive(host) and host ~= instances.GameObject then pcall(GameObject.Destroy, host) end
  host = newHost()
end

local function callWith(where, f, self, m, i, value)
  freshHost()
  local a = plausibleArgs(m)
  if i then a[i] = value end
  if self ~= nil or m.kind == "method" then
    return check(where, f, self, unpack(a, 1, #m.args))
  end
  return check(where, f, unpack(a, 1, #m.args))
end

function walk.run(name)
  findings = {}
  local c = byName[name]
  local t = lookup(c.name)
  for _, m in ipairs(c.members) do
    if not isSkipped(c, m) then
      local obj = produce(c.name)
      if m.kind == "constructor" or m.kind == "static" then
        local f = t and t[m.name]
        if type(f) == "function" then
          local where = c.name .. "." .. m.name
          callWith(where, f, nil, m)
          for i, at in ipairs(m.args) do
            if at ~= "..." then
              for _, h in ipairs(hostiles(at)) do callWith(where .. " arg " .. i .. " " .. h[1], f, nil, m, i, h[2]) end
            end
          end
          if m.raw then
            for _, h in ipairs(hostiles("")) do check(where .. " " .. h[1], f, h[2], h[2], h[2]) end
          end
        end
      elseif m.kind == "method" then
        local f = obj and alive(obj) and obj[m.name]
        if type(f) ~= "function" then walk.unreached[c.name] = m.name end
        if type(f) == "function" then
          local where = c.name .. ":" .. m.name
          for _, s in ipairs({{"nil self", nil}, {"destroyed self", deadOf[c.name] or deadGameObject},
                              {"self of another class", c.name == "AnimationCurve" and otherWrong or wrongObject}}) do
            callWith(where .. " " .. s[1], f, s[2], m)
          end
          callWith(where, f, obj, m)
          for i, at in ipairs(m.args) do
            for _, h in ipairs(hostiles(at)) do
              obj = produce(c.name)
              if not obj then break end
              callWith(where .. " arg " .. i .. " " .. h[1], f, obj, m, i, h[2])
            end
          end
          if m.raw and obj then
            for _, h in ipairs(hostiles("")) do check(where .. " " .. h[1], f, obj, h[2], h[2], h[2]) end
          end
        end
      elseif m.kind == "property" or m.kind == "callback" then
        if not (obj and alive(obj)) then walk.unreached[c.name] = m.name end
        if obj and alive(obj) then
          local where = c.name .. "." .. m.name
          check(where .. " read", function() return obj[m.name] end)
          if m.writable then
            for _, h in ipairs(hostiles(m.result)) do
              obj = produce(c.name)
              if not obj then break end
              check(where .. " = " .. h[1], function() obj[m.name] = h[2] end)
            end
            if m.kind == "callback" and obj then
              check(where .. " = a failing function", function() obj[m.name] = function() error("walk") end end)
              check(where .. " = nil", function() obj[m.name] = nil end)
            end
          end
        end
      elseif m.kind == "sproperty" and t then
        local where = c.name .. "." .. m.name
        local ok, before = check(where .. " read", function() return t[m.name] end)
        if m.writable then
          for _, h in ipairs(hostiles(m.result)) do check(where .. " = " .. h[1], function() t[m.name] = h[2] end) end
          -- Settings stay as they were for the rest of the walk.
          if ok then pcall(function() t[m.name] = before end) end
        end
      end
    end
  end
  return findings
end

function walk.calls() return calls end

function walk.finish()
  if host then pcall(GameObject.Destroy, host) end
  instances, deadOf = {}, {}
end
)LUA";

class HostileWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::SetConsoleOutput(false);
    engine::Engine::Reset();
    AppMgr::ResetForTests();
    vorn::Assets::ResetAll();
    lua::ScriptLoader::Dispose();
    engine::Application::SetDataFolder(dir.str());
    AppConst::Reload();
    engine::Screen::width = 320;  // drawn after every class: a small frame keeps that quick
    engine::Screen::height = 180;
    RegisterAllBindings();
    app = engine::GameObject::Create("App")->AddComponent<AppBehaviour>();
    engine::GameObject* cam = engine::GameObject::Create("Main Camera");
    cam->tag = engine::Camera::kMainCameraTag;
    cam->AddComponent<engine::Camera>();
    engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    state.reset();
    lua::ScriptLoader::Dispose();
    engine::Engine::Reset();
    vorn::Assets::ResetAll();
    AppMgr::ResetForTests();
    engine::Screen::width = 1280;
    engine::Screen::height = 720;
    engine::Debug::SetConsoleOutput(true);
  }

  // A state with every binding, and the binder's records of them as a Lua table `walk.api`.
  void MakeState() {
    lua::ApiCatalog& catalog = lua::ApiCatalog::Instance();
    catalog.Clear();
    catalog.SetRecording(true);
    state = std::make_unique<lua::LuaState>();
    state->BindAll();
    state->RegisterRoutines([this] { return static_cast<engine::Component*>(app); });
    catalog.SetRecording(false);
    lua_State* L = state->L();
    lua_newtable(L);  // walk
    lua_newtable(L);  // api
    int ci = 1;
    for (const auto& [name, c] : catalog.classes()) {
      if (c.members.empty() || name.empty()) continue;
      classes.push_back(name);
      lua_newtable(L);
      lua_pushstring(L, name.c_str());
      lua_setfield(L, -2, "name");
      lua_pushboolean(L, c.module);
      lua_setfield(L, -2, "module");
      lua_pushboolean(L, c.isEnum);
      lua_setfield(L, -2, "enum");
      lua_pushstring(L, c.info && c.info->base ? c.info->base->name.c_str() : "");
      lua_setfield(L, -2, "base");
      lua_newtable(L);
      int mi = 1;
      for (const auto& [key, m] : c.members) {
        lua_newtable(L);
        lua_pushstring(L, KindName(m.kind));
        lua_setfield(L, -2, "kind");
        lua_pushstring(L, m.name.c_str());
        lua_setfield(L, -2, "name");
        lua_pushstring(L, m.result ? m.result().c_str() : "");
        lua_setfield(L, -2, "result");
        lua_pushboolean(L, m.writable);
        lua_setfield(L, -2, "writable");
        lua_pushboolean(L, m.rawArgs);
        lua_setfield(L, -2, "raw");
        lua_newtable(L);
        int ai = 1;
        for (const auto& a : m.args) {
          lua_pushstring(L, a().c_str());
          lua_rawseti(L, -2, ai++);
        }
        lua_setfield(L, -2, "args");
        lua_rawseti(L, -2, mi++);
      }
      lua_setfield(L, -2, "members");
      lua_rawseti(L, -2, ci++);
    }
    catalog.Clear();
    lua_setfield(L, -2, "api");
    lua_newtable(L);
    for (const std::string& s : kSkipped) {
      lua_pushboolean(L, 1);
      lua_setfield(L, -2, s.c_str());
    }
    lua_setfield(L, -2, "skipped");
    lua::PushFunction(
        L, [](const std::string& e) { return LooksInternal(e); }, "walk", "internal");
    lua_setfield(L, -2, "internal");
    lua_setglobal(L, "walk");
    ASSERT_TRUE(state->state().DoString(kWalker, "=walker"));
  }

  // Calls walk.<fn>(cls) and adds what it found.
  void Step(const char* fn, const std::string& cls) {
    lua_State* L = state->L();
    int top = lua_gettop(L);
    lua_getglobal(L, "walk");
    lua_getfield(L, -1, fn);
    lua_pushstring(L, cls.c_str());
    if (lua_pcall(L, 1, 1, 0) != 0) {
      findings.push_back(std::string("walker failed in ") + fn + " " + cls + ": " + lua_tostring(L, -1));
    } else if (lua_istable(L, -1)) {
      for (int i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        if (lua_isnil(L, -1)) break;
        findings.push_back(lua_tostring(L, -1));
        lua_pop(L, 1);
      }
    }
    lua_settop(L, top);
  }
  // Frames after the calls of one class: what they queued runs here, and must not throw. One of
  // them is drawn, so what the scripts set reaches the meshes, text layout and rasteriser too.
  void Frames(int n, const std::string& after) {
    try {
      engine::Graphics::RequestFrame();
      for (int i = 0; i < n; ++i) engine::Engine::Get().Frame();
    } catch (const std::exception& e) {
      findings.push_back("a frame after walking " + after + " threw: " + e.what());
    }
  }

  TempDir dir;
  AppBehaviour* app = nullptr;
  std::unique_ptr<lua::LuaState> state;
  std::vector<std::string> classes;
  std::vector<std::string> findings;
};

TEST_F(HostileWalk, EveryBoundMemberRefusesHostileArgumentsWithAScriptError) {
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
  // Outside the sanitizer an uncapped size shows as an allocation failure instead of a swap storm.
  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  rlimit capped = old;
  capped.rlim_cur = std::min<rlim_t>(old.rlim_max, rlim_t{4} << 30);
  setrlimit(RLIMIT_AS, &capped);
#endif
  MakeState();
  ASSERT_GT(classes.size(), 50u);
  Step("seed", "");
  Frames(2, "the first objects");
  for (const std::string& cls : classes) {
    const auto start = std::chrono::steady_clock::now();
    Step("prepare", cls);
    Frames(1, cls);  // destroyed objects go at the end of the frame
    Step("run", cls);
    Frames(2, cls);  // what the calls queued runs too
    if (getenv("EMBERLYN_WALK_TRACE"))
      fprintf(
          stderr, "walk: %s %zu objects %lld ms\n", cls.c_str(), engine::Engine::Get().objectCount(),
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
  }
  Step("finish", "");
  Frames(2, "the end");
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
  setrlimit(RLIMIT_AS, &old);
#endif
  // What the walk reached: the number of calls, and the classes it found no object of.
  ASSERT_TRUE(state->state().DoString(
      "local u = {} for k, v in pairs(walk.unreached) do u[#u + 1] = k .. '(' .. tostring(v) .. ')' end table.sort(u) "
      "walkUnreached = table.concat(u, ' ') walkCalls = walk.calls()",
      "=stats"));
  const std::string unreached = state->state().GetGlobal<std::string>("walkUnreached");
  const int calls = state->state().GetGlobal<int>("walkCalls");
  std::printf("walk: %d calls; no object of: %s\n", calls, unreached.c_str());
  std::string all;
  for (const std::string& f : findings) all += f + "\n";
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings:\n" << all;
  // The state is still healthy.
  ASSERT_TRUE(state->state().DoString("walkResult = 6 * 7", "=after"));
  EXPECT_EQ(42, state->state().GetGlobal<int>("walkResult"));
}

}  // namespace
}  // namespace emberlyn::testing
