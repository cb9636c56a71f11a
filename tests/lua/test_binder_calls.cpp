// Calls into bound functions: an object argument is taken without the full check only while it
// is the same live box of exactly the declared class that the function took before. These cases
// try what that shortcut could get wrong: memory of a remembered box taken by something else,
// parameters of different classes side by side, and derived objects whose base sits at an offset.
#include <gtest/gtest.h>

#include <cstring>

#include "binder/Binder.h"

namespace {

using emberlyn::lua::Binder;
using emberlyn::lua::State;

struct Meter {
  double value = 0;
  double Add(double n) { return value += n; }
};
// The same size of box as Meter's (both are made by their constructors, held shared).
struct Gauge {
  double value = 100;
};
struct Tag {
  virtual ~Tag() = default;
  long long tag = 42;
};
// Meter is not the first base: a Mixed* and its Meter* differ.
struct Mixed : Tag, Meter {};

double Pair(Meter& m, Gauge* g) { return m.value + (g ? g->value : -1); }

// Fake(box, size): a userdata of that size that is no box, holding a copy of the box's bytes.
int Fake(lua_State* L) {
  const void* src = lua_touserdata(L, 1);
  const size_t copy = std::min<size_t>(lua_objlen(L, 1), static_cast<size_t>(luaL_checkinteger(L, 2)));
  void* mem = lua_newuserdata(L, static_cast<size_t>(luaL_checkinteger(L, 2)));
  if (src) std::memcpy(mem, src, copy);
  return 1;
}
int Address(lua_State* L) {
  lua_pushfstring(L, "%p", lua_topointer(L, 1));
  return 1;
}
int Size(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(lua_objlen(L, 1)));
  return 1;
}

void Bind(Binder& b) {
  b.Class<Meter>("calls.Meter").Constructor<>().Function("Add", &Meter::Add).Field("value", &Meter::value);
  b.Class<Gauge>("calls.Gauge").Constructor<>().Field("value", &Gauge::value);
  b.Class<Mixed>("calls.Mixed").Base<Meter>().Constructor<>().Function("Tag", [](Mixed& m) { return m.tag; });
  b.Function("calls.Pair", &Pair);
}

class BinderCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    state.SetErrorSink([this](const std::string& e) { errors.push_back(e); });
    int rc = lua_cpcall(
        state.L(),
        [](lua_State* L) {
          Binder b(L);
          Bind(b);
          return 0;
        },
        nullptr);
    ASSERT_EQ(rc, 0) << std::string(lua_tostring(state.L(), -1));
    lua_register(state.L(), "Fake", &Fake);
    lua_register(state.L(), "Address", &Address);
    lua_register(state.L(), "Size", &Size);
  }
  bool Run(const std::string& code) { return state.DoString(code, "=test"); }
  std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }

  State state;
  std::vector<std::string> errors;
};

TEST_F(BinderCalls, MemoryOfARememberedBoxTakenBySomethingElseIsChecked) {
  struct Case {
    const char* what;
    const char* make;      // Lua expression making one candidate of the victim's size
    const char* expected;  // the error of calling Add on it
  };
  const Case cases[] = {
      {"a userdata that is no box, with a box's bytes", "Fake(KEEP, SIZE)",
       "calls.Meter.Add: self expected calls.Meter, got userdata"},
      {"a box of another class", "calls.Gauge.New()", "calls.Meter.Add: self expected calls.Meter, got calls.Gauge"},
  };
  for (const Case& c : cases) {
    lua_pushstring(state.L(), c.expected);
    lua_setglobal(state.L(), "EXPECTED");
    errors.clear();
    ASSERT_TRUE(Run(R"(
      KEEP = calls.Meter.New()
      local victim = calls.Meter.New()
      assert(victim:Add(1) == 1)   -- Add remembers this box
      ADDR, SIZE = Address(victim), Size(victim)
    )")) << c.what
         << ": " << LastError();
    // The chunk has returned: nothing refers to the victim any more. Its box is finalised in
    // one cycle and freed in a later one.
    lua_gc(state.L(), LUA_GCCOLLECT, 0);
    lua_gc(state.L(), LUA_GCCOLLECT, 0);
    lua_gc(state.L(), LUA_GCCOLLECT, 0);
    // Allocate until a candidate lands where the victim was (the interpreter's allocator reuses
    // the block soon; should none land there, every candidate must still be refused).
    ASSERT_TRUE(Run(std::string(R"(
      local candidates = {}
      HIT = false
      for i = 1, 5000 do
        local u = )") +
                    c.make + R"(
        candidates[#candidates + 1] = u
        if Address(u) == ADDR then HIT = i break end
      end
      local add = KEEP.Add
      for _, u in ipairs(candidates) do
        local ok, err = pcall(add, u, 1)
        if ok then error("accepted " .. Address(u)) end
        if not string.find(err, EXPECTED, 1, true) then error("wrong error: " .. err) end
      end
      assert(KEEP:Add(2) == 2)
    )")) << c.what
         << ": " << LastError();
    lua_getglobal(state.L(), "HIT");
    RecordProperty(c.make,
                   lua_toboolean(state.L(), -1) ? "a candidate landed on the victim" : "none landed on the victim");
    lua_pop(state.L(), 1);
  }
}

TEST_F(BinderCalls, ParametersOfDifferentClassesAreEachChecked) {
  struct Case {
    const char* call;
    const char* expected;  // null: succeeds
  };
  const Case cases[] = {
      {"assert(calls.Pair(m, g) == 105)", nullptr},
      {"assert(calls.Pair(m, nil) == 4)", nullptr},
      {"calls.Pair(g, g)", "calls.Pair: argument 1 expected calls.Meter, got calls.Gauge"},
      {"calls.Pair(m, m)", "calls.Pair: argument 2 expected calls.Gauge, got calls.Meter"},
      {"calls.Pair(g, m)", "calls.Pair: argument 1 expected calls.Meter, got calls.Gauge"},
      {"calls.Pair(m, 3)", "calls.Pair: argument 2 expected calls.Gauge, got number"},
      {"assert(calls.Pair(m, g) == 105)", nullptr},  // still right after the failures
  };
  ASSERT_TRUE(Run("m = calls.Meter.New(); m:Add(5); g = calls.Gauge.New()")) << LastError();
  for (const Case& c : cases) {
    errors.clear();
    bool ok = Run(c.call);
    if (!c.expected) {
      EXPECT_TRUE(ok) << c.call << ": " << LastError();
    } else {
      EXPECT_FALSE(ok) << c.call;
      EXPECT_NE(LastError().find(c.expected), std::string::npos) << c.call << ": " << LastError();
    }
  }
}

TEST_F(BinderCalls, DerivedObjectsReachTheirBasePartBetweenCallsOnTheBase) {
  // Add remembers whichever box it took last; the derived object must still reach its Meter part.
  ASSERT_TRUE(Run(R"(
    local plain, mixed = calls.Meter.New(), calls.Mixed.New()
    for i = 1, 3 do
      assert(plain:Add(1) == i)
      assert(mixed:Add(10) == 10 * i)
      assert(calls.Pair(mixed, nil) == 10 * i - 1)
    end
    assert(mixed:Tag() == 42 and mixed.value == 30 and plain.value == 3)
  )")) << LastError();
}

}  // namespace
