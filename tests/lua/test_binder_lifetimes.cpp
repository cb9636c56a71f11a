// Object lifetimes across the binder: what a script may keep after a callback, parts of objects,
// the identity cache, shared objects of derived classes and callbacks that replace themselves.
// Most of these read freed memory when wrong, so they matter most under ASan.
#include <gtest/gtest.h>

#include "app/Multicast.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "binder/Binder.h"

namespace {

using emberlyn::lua::Binder;
using emberlyn::lua::LuaFunction;
using emberlyn::lua::State;

// An event record like the pointer events: polymorphic, copyable.
struct Record {
  virtual ~Record() = default;
  int pointerId = 0;
  std::string note = "n";
};
// Passed as a Record this cannot be copied whole: a copy made through the base would slice off
// fingers. The lending test relies on that.
struct TouchRecord : Record {
  int fingers = 2;
};
// Not copyable: can only be lent.
struct Ticket {
  // Declaring the deleted copy constructor takes away the implicit default one, so it is brought
  // back here for a plain local Ticket.
  Ticket() = default;
  Ticket(const Ticket&) = delete;
  int number = 0;
};
// Scripts reach this through a Holder as a part that writes through to its parent, whereas Small
// below comes back as a separate value.
struct Big {
  std::string label = "big";
  int values[32] = {};
};
struct Small {
  float x = 0, y = 0;
};
struct Holder {
  Big big;
  Small small;
  // Returns a reference into the holder, so a script's result of Get is a part of that holder,
  // just like its big field.
  Big& Get() { return big; }
  std::function<void(int)> onValue;
  emberlyn::Callback<int> onKey;
};
struct Base {
  virtual ~Base() = default;
  int id = 1;
};
struct Derived : Base {
  int extra = 2;
};
class Part : public engine::Component {
 public:
  Big big;
};

// The owner behind t.Raw and t.Shared. It is reset in TearDown so that no holder is carried over
// into the next test.
std::shared_ptr<Holder> gShared;

void Bind(Binder& b) {
  b.Class<Record>("t.Record").Field("pointerId", &Record::pointerId).Field("note", &Record::note);
  b.Class<TouchRecord>("t.TouchRecord").Base<Record>().Field("fingers", &TouchRecord::fingers);
  b.Class<Ticket>("t.Ticket").Field("number", &Ticket::number);
  b.Class<Big>("t.Big").Field("label", &Big::label);
  b.Class<Small>("t.Small").Field("x", &Small::x).Field("y", &Small::y);
  b.Class<Holder>("t.Holder")
      .Constructor<>()
      .Field("big", &Holder::big)
      .Field("small", &Holder::small)
      .Function("Get", &Holder::Get)
      .Field("onValue", &Holder::onValue)
      .Field("onKey", &Holder::onKey);
  b.Class<Base>("t.Base").Field("id", &Base::id);
  b.Class<Derived>("t.Derived").Base<Base>().Factory([] { return std::make_shared<Derived>(); });
  b.Class<Part>("t.Part").Field("big", &Part::big);
  // The same address is handed out in two ways: here as a bare pointer without ownership, by
  // t.Shared as a shared pointer that owns. The identity test depends on having both.
  b.Function("t.Raw", [] { return gShared.get(); });
  b.Function("t.Shared", [] { return gShared; });
  // A nil argument arrives as a null pointer and gives -1, which cannot be confused with the
  // default id of 1.
  b.Function("t.TakeBase", [](std::shared_ptr<Base> p) { return p ? p->id : -1; });
}

class Lifetimes : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    state.SetErrorSink([this](const std::string& e) { errors.push_back(e); });
    // Binding runs under lua_cpcall so that a Lua error raised in it comes back as rc instead of
    // reaching the panic handler. The lambda captures nothing because a lua_CFunction is a plain
    // function pointer.
    int rc = lua_cpcall(
        state.L(),
        [](lua_State* L) {
          Binder b(L);
          Bind(b);
          return 0;
        },
        nullptr);
    ASSERT_EQ(rc, 0) << std::string(lua_tostring(state.L(), -1));
  }
  // The state is closed first, so its boxes are gone before the shared holder and the engine's
  // objects are taken down.
  void TearDown() override {
    state.Close();
    gShared.reset();
    engine::Engine::Reset();
  }
  bool Run(const std::string& code) { return state.DoString(code, "=test"); }
  std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }
  // The code must be a Lua expression, as it is placed after "F = ". The next call overwrites the
  // global F. EXPECT is used because the ASSERT macros need a function returning void.
  LuaFunction Fn(const std::string& code) {
    EXPECT_TRUE(Run("F = " + code)) << LastError();
    return state.GetFunction("F");
  }

  State state;
  std::vector<std::string> errors;
};

// The argument is passed by its own copyable class, so the script gets a record of its own: SAVED
// still reads 7 and 'down' once r has gone out of scope.
TEST_F(Lifetimes, RecordsHandedToACallbackStayReadableAfterIt) {
  LuaFunction keep = Fn("function(e) SAVED = e end");
  {
    Record r;  // the caller's temporary
    r.pointerId = 7;
    r.note = "down";
    keep.Call(r);
  }
  Run("local junk = {} for i = 1, 100 do junk[i] = string.rep('x', 64) end");
  ASSERT_TRUE(Run("assert(SAVED.pointerId == 7 and SAVED.note == 'down')")) << LastError();
  // Writing the kept copy changes nothing of the caller's.
  ASSERT_TRUE(Run("SAVED.pointerId = 9")) << LastError();
}

// The callback both reads a field at once into INSIDE and keeps the object in SAVED. That tells
// apart an object unreadable from the start and one refused only after the call.
TEST_F(Lifetimes, ObjectsThatCannotBeCopiedAreLentForTheCallOnly) {
  struct Case {
    const char* what;
    std::function<void(const LuaFunction&)> call;
    const char* cls;
    const char* field;
  };
  const Case cases[] = {
      {"not copyable",
       [](const LuaFunction& f) {
         Ticket t;
         t.number = 3;
         f.Call(t);
       },
       "t.Ticket", "number"},
      {"derived record passed as its base",
       [](const LuaFunction& f) {
         TouchRecord t;
         // The static type decides how it is passed: Record could be copied, but the object is
         // really a TouchRecord, so it is lent instead.
         const Record& asBase = t;
         f.Call(asBase);
       },
       "t.Record", "pointerId"},
  };
  for (const Case& c : cases) {
    LuaFunction keep = Fn(std::string("function(e) SAVED = e; INSIDE = e.") + c.field + " end");
    c.call(keep);
    ASSERT_TRUE(Run("assert(INSIDE ~= nil)")) << c.what << ": " << LastError();  // readable during the call
    errors.clear();
    EXPECT_FALSE(Run(std::string("local x = SAVED.") + c.field)) << c.what;
    // The message names the class the object was passed as: t.Record in the second case, not
    // t.TouchRecord.
    EXPECT_NE(LastError().find(std::string(c.cls) + " was lent to a callback only while it ran"), std::string::npos)
        << c.what << ": " << LastError();
  }
}

// After the first two statements nothing in the script refers to the holders themselves, only to
// the parts b and g. If a part did not hold its parent, the collections would destroy the holder
// and the writes would touch freed memory.
TEST_F(Lifetimes, PartsOfAnObjectKeepTheirParentAlive) {
  ASSERT_TRUE(Run(R"(
    local b = t.Holder.New().big
    local g = t.Holder.New():Get()
    collectgarbage(); collectgarbage()
    b.label = "kept"; assert(b.label == "kept")
    g.label = "also"; assert(g.label == "also")
    -- A part writes through to its parent.
    local h = t.Holder.New()
    h.big.label = "through"
    assert(h.big.label == "through" and h:Get().label == "through")
  )")) << LastError();
}

// To change a small record inside its holder a script has to assign the whole value back: after
// s.x = 3 the holder still reads 0, and only h.small = s makes it 3.
TEST_F(Lifetimes, SmallRecordFieldsReadAsCopies) {
  ASSERT_TRUE(Run(R"(
    local p = t.Holder.New().small
    collectgarbage(); collectgarbage()
    p.x = 5; assert(p.x == 5)
    local h = t.Holder.New()
    local s = h.small; s.x = 3
    assert(h.small.x == 0)        -- a copy
    h.small = s; assert(h.small.x == 3)
  )")) << LastError();
}

// The scene object is destroyed by the engine whatever a script still refers to, so a part of it
// cannot be kept alive and has to notice the destruction instead.
TEST_F(Lifetimes, PartsOfADestroyedSceneObjectReadAsDestroyed) {
  auto* go = engine::GameObject::Create("part");
  Part* part = go->AddComponent<Part>();
  emberlyn::lua::Stack<Part*>::Push(state.L(), part);
  lua_setglobal(state.L(), "part");
  ASSERT_TRUE(Run("BIG = part.big; assert(BIG.label == 'big')")) << LastError();
  engine::Object::DestroyImmediate(go);
  errors.clear();
  EXPECT_FALSE(Run("BIG.label = 'x'"));
  // The error names the class of the part that was touched, t.Big, and not the component that was
  // destroyed.
  EXPECT_NE(LastError().find("t.Big has been destroyed"), std::string::npos) << LastError();
}

TEST_F(Lifetimes, AnOwningPushNeverReusesABoxThatDoesNotOwn) {
  gShared = std::make_shared<Holder>();
  gShared->big.label = "shared";
  // The order matters: t.Raw makes a box without ownership first, then t.Shared pushes the same
  // address. Were the first box reused, SHARED would own nothing and the reset below would free
  // the holder under the script.
  ASSERT_TRUE(Run("RAW = t.Raw(); SHARED = t.Shared(); assert(SHARED.big.label == 'shared')")) << LastError();
  gShared.reset();  // the script's owning box is now the only owner
  ASSERT_TRUE(Run(R"(
    collectgarbage()
    SHARED.big.label = "still here"
    assert(SHARED.big.label == "still here")
    -- A later plain push of the same object finds the owning box.
  )")) << LastError();
  // The comma expression pushes the global and then yields -1, the index Get reads from. This
  // makes gShared point at the same holder again, so t.Raw can push its address; the pop removes
  // the global left on the stack.
  gShared = emberlyn::lua::Stack<std::shared_ptr<Holder>>::Get(state.L(), (lua_getglobal(state.L(), "SHARED"), -1), {});
  lua_pop(state.L(), 1);
  ASSERT_TRUE(Run("assert(rawequal(t.Raw(), SHARED))")) << LastError();
}

TEST_F(Lifetimes, SharedDerivedObjectsPassWhereTheSharedBaseIsExpected) {
  ASSERT_TRUE(Run("local d = t.Derived.New(); d.id = 5; assert(t.TakeBase(d) == 5); assert(t.TakeBase(nil) == -1)"))
      << LastError();
  // Without an owner there is nothing to share.
  Base plain;
  // The box refers to a local variable and has no owner. The class matches, so the refusal is
  // about ownership alone, hence "expected shared t.Base, got t.Base".
  emberlyn::lua::Stack<Base*>::Push(state.L(), &plain);
  lua_setglobal(state.L(), "plain");
  errors.clear();
  EXPECT_FALSE(Run("t.TakeBase(plain)"));
  EXPECT_NE(LastError().find("expected shared t.Base, got t.Base"), std::string::npos) << LastError();
}

// The expected 111 adds up over two rounds: the first onValue adds 1 and replaces itself, the
// first onKey only replaces itself and fails, then the replacements add 10 and 100. The later call
// in place adds nothing.
TEST_F(Lifetimes, ACallbackThatReplacesItselfAndFailsIsSafe) {
  auto h = std::make_shared<Holder>();
  emberlyn::lua::Stack<std::shared_ptr<Holder>>::Push(state.L(), h);
  lua_setglobal(state.L(), "h");
  ASSERT_TRUE(Run(R"(
    CALLS = 0
    h.onValue = function(v) h.onValue = function() CALLS = CALLS + 10 end; CALLS = CALLS + 1; error("first") end
    h.onKey = function(v) h.onKey = function() CALLS = CALLS + 100 end; error("key") end
  )")) << LastError();
  for (int i = 0; i < 2; ++i) {
    engine::SafeInvoke(h->onValue, 1);
    engine::SafeInvoke(h->onKey, 1);
  }
  // Called in place, as old call sites did: the running closure must survive too.
  h->onValue = nullptr;
  ASSERT_TRUE(Run("h.onValue = function(v) h.onValue = nil; error('in place') end")) << LastError();
  // The script clears h.onValue while that very function object is running, then raises an error,
  // so the closure is still needed after the member has let go of it.
  h->onValue(1);
  EXPECT_FALSE(h->onValue);
  ASSERT_TRUE(Run("assert(CALLS == 111, CALLS)")) << LastError();
  EXPECT_NE(LastError().find("in place"), std::string::npos) << LastError();
}

// A native function keeps its names in its own box and is finalised only when it holds something
// to destroy: what a function captures goes with the state, names of any length reach the errors,
// and functions stay callable across full collections.
TEST(NativeFunctionBoxes, CapturesGoWithTheStateAndNamesReachTheErrors) {
  auto token = std::make_shared<int>(5);
  std::weak_ptr<int> watch = token;
  std::vector<std::string> errors;
  {
    State state;
    state.SetErrorSink([&](const std::string& e) { errors.push_back(e); });
    // The binding lambda cannot capture, so the token travels as the user data of lua_cpcall and
    // is read back from stack index 1.
    auto* tokenPtr = &token;
    int rc = lua_cpcall(
        state.L(),
        [](lua_State* L) {
          auto& t = *static_cast<std::shared_ptr<int>*>(lua_touserdata(L, 1));
          Binder b(L);
          b.Class<Small>("names.AClassNameLongerThanAnyShortString")
              .Constructor<>()
              .Function("AMemberNameLongerThanShortStrings",
                        [](Small& s, float v) {
                          s.x = v;
                          return s.x;
                        })
              .StaticFunction("Held", [t] { return *t; });
          b.Function("names.Plain", [](int v) { return v + 1; });
          return 0;
        },
        tokenPtr);
    ASSERT_EQ(rc, 0) << std::string(lua_tostring(state.L(), -1));
    // Drops the test's own reference, which leaves the copy captured by Held as the one that keeps
    // the int alive.
    token.reset();
    EXPECT_FALSE(watch.expired());  // the bound function holds it
    ASSERT_TRUE(state.DoString(R"(
      collectgarbage() collectgarbage()
      local C = names.AClassNameLongerThanAnyShortString
      assert(C.Held() == 5 and names.Plain(1) == 2)
      assert(C.New():AMemberNameLongerThanShortStrings(2) == 2)
    )",
                               "=test"))
        << (errors.empty() ? "" : errors.back());
    struct Case {
      const char* code;
      const char* error;
    } cases[] = {
        {"names.AClassNameLongerThanAnyShortString.New():AMemberNameLongerThanShortStrings('x')",
         "names.AClassNameLongerThanAnyShortString.AMemberNameLongerThanShortStrings: argument 1 expected number, "
         "got string"},
        {"names.Plain({})", "names.Plain: argument 1 expected number, got table"},
    };
    // Argument numbers leave out self: the 'x' passed to the member function is reported as
    // argument 1, as it is for the plain function.
    for (const Case& c : cases) {
      errors.clear();
      EXPECT_FALSE(state.DoString(c.code, "=test")) << c.code;
      ASSERT_FALSE(errors.empty()) << c.code;
      EXPECT_NE(errors.back().find(c.error), std::string::npos) << errors.back();
    }
  }
  EXPECT_TRUE(watch.expired());  // finalised with the state
}

}  // namespace
