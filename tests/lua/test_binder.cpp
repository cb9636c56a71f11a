// The typed binder: declarations, argument checks, object lifetime, callbacks, script routines.
#include <gtest/gtest.h>

#include "app/Multicast.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "binder/Binder.h"
#include "binder/Routines.h"

namespace {

using emberlyn::lua::Binder;
using emberlyn::lua::State;

// Brings together the member kinds under test: plain and const fields, a single callback, a
// listener list, methods, a getter and setter pair, and statics.
struct Counter {
  Counter() = default;
  explicit Counter(int start) : value(start) {}
  int value = 0;
  std::string label = "c";
  const int fixed = 7;
  std::function<void(int)> onChange;
  emberlyn::Multicast<int> changed;

  int Add(int n) {
    value += n;
    // The value is updated first, so callbacks see the new one. The check is needed because
    // calling an empty std::function throws.
    if (onChange) onChange(value);
    changed.Invoke(value);
    return value;
  }
  int get_double() const { return value * 2; }
  // Integer division drops the odd half: setting 5 stores 2, and double then reads 4.
  void set_double(int v) { value = v / 2; }
  static int Twice(int x) { return x * 2; }
  static inline std::string sName = "counter";
  static inline const int kMax = 99;
};

struct SpecialCounter : Counter {
  std::string Kind() const { return "special"; }
};

struct Plain {
  int F() const { return 3; }
};

enum class Mode { A = 0, B = 5 };

// Unlike Counter, a component can be destroyed by the engine while a script still holds it.
class Probe : public engine::Component {
 public:
  int hits = 0;
  void Hit() { ++hits; }
};

void Bind(Binder& b) {
  b.Class<Counter>("test.Counter")
      .Constructor<int>()
      .Field("value", &Counter::value)
      .Field("label", &Counter::label)
      .Field("fixed", &Counter::fixed)
      .Field("onChange", &Counter::onChange)
      .Function("Add", &Counter::Add)
      .Function("AddTwice", [](Counter& c, int n) { return c.Add(n) + c.Add(n) * 0; })
      .Function("AddListener", [](Counter& c, const emberlyn::Callback<int>& cb) { c.changed.Add(cb); })
      .Function("RemoveListener", [](Counter& c, const emberlyn::Callback<int>& cb) { return c.changed.Remove(cb); })
      .Property("double", &Counter::get_double, &Counter::set_double)
      .Function("Scale", [](Counter& c, float f) { return static_cast<float>(c.value) * f; })
      .Function("Mix", [](Counter&, double d) { return d; })
      .Function("Wide", [](Counter&, int64_t n) { return static_cast<double>(n); })
      .Function("Reserve", [](Counter& c, emberlyn::lua::Bounded<int, 0, 100> n) { c.value = n; })
      .Function("Follow", [](Counter& c, emberlyn::lua::Required<Counter*> o) { c.value = o->value; })
      .Function("SetMode", [](Counter& c, Mode m) { c.value = static_cast<int>(m); })
      .Property(
          "capped", [](Counter& c) { return c.value; },
          [](Counter& c, emberlyn::lua::Bounded<int, -5, 5> v) { c.value = v; })
      .StaticFunction("Twice", &Counter::Twice)
      .StaticField("sName", &Counter::sName)
      .StaticField("kMax", &Counter::kMax);
  b.Enum<Mode>("test.Mode", {{"A", Mode::A}, {"B", Mode::B}});
  b.Class<SpecialCounter>("test.SpecialCounter").Base<Counter>().Function("Kind", &SpecialCounter::Kind);
  b.Class<Plain>("test.Plain").Constructor<>().Function("F", &Plain::F);
  b.Class<Probe>("test.Probe").Function("Hit", &Probe::Hit).Property("hits", [](Probe& p) { return p.hits; });
}

class BinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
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
  }
  void TearDown() override {
    state.Close();
    engine::Engine::Reset();
  }
  bool Run(const std::string& code) { return state.DoString(code, "=test"); }
  std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }

  State state;
  std::vector<std::string> errors;
};

TEST_F(BinderTest, MembersOfABoundClass) {
  // New(5) plus Add(3) gives 8, and setting double to 20 stores 10 in value. Writing sName changes
  // the C++ static itself, which is restored at the end because it is shared by the whole process.
  ASSERT_TRUE(Run(R"(
    local c = test.Counter.New(5)
    assert(c.value == 5 and c.label == "c" and c.fixed == 7)
    assert(c:Add(3) == 8)
    c.double = 20
    assert(c.value == 10 and c.double == 20)
    c.label = "x"; assert(c.label == "x")
    assert(test.Counter.Twice(21) == 42)
    assert(test.Counter.sName == "counter")
    test.Counter.sName = "renamed"
    assert(test.Counter.kMax == 99)
    local d = test.Counter(2)   -- call form of New
    assert(d.value == 2)
  )")) << LastError();
  EXPECT_EQ(Counter::sName, "renamed");
  Counter::sName = "counter";
}

TEST_F(BinderTest, ErrorsNameClassMemberAndArgument) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // Calling with a dot shifts the arguments: in New(1).Add(5) the 5 lands in the place of self,
  // and F() leaves self nil. A missing argument reads as nil as well.
  const Case cases[] = {
      {"test.Counter.New(1):Add('x')", "test.Counter.Add: argument 1 expected number, got string"},
      {"test.Counter.New(1).Add(5)", "test.Counter.Add: self expected test.Counter, got number"},
      {"test.Counter.Twice()", "test.Counter.Twice: argument 1 expected number, got nil"},
      {"test.Counter.New(1).fixed = 3", "test.Counter.fixed cannot be set"},
      {"test.Counter.kMax = 3", "test.Counter.kMax cannot be set"},
      {"local x = test.Counter.New(1).nothing", "test.Counter has no member 'nothing'"},
      {"local x = test.Plain.New().nothing", "test.Plain has no member 'nothing'"},
      {"test.Plain.New().F()", "test.Plain.F: self expected test.Plain, got nil"},
      {"test.Counter.New(1):AddListener(5)", "test.Counter.AddListener: argument 1 expected function, got number"},
  };
  for (const Case& c : cases) {
    // Without this, a case that reports nothing would be judged by the error of the one before.
    errors.clear();
    EXPECT_FALSE(Run(c.code)) << c.code;
    EXPECT_NE(LastError().find(c.expected), std::string::npos) << c.code << "\n" << LastError();
    EXPECT_NE(LastError().find("stack traceback"), std::string::npos) << LastError();
  }
}

// Numbers from scripts reach C++ only when they are finite and fit the parameter: a NaN, an
// infinity or a value past the type's range (casts that would be undefined) is refused, and so is
// a value past a documented cap. The object is left as it was.
TEST_F(BinderTest, NumbersOutsideTheirParameterAreRefused) {
  ASSERT_TRUE(Run("c = test.Counter.New(3)")) << LastError();
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {"c:Add(0/0)", "test.Counter.Add: argument 1 expected an integer from -2147483648 to 2147483647, got nan"},
      {"c:Add(1/0)", "test.Counter.Add: argument 1 expected an integer from -2147483648 to 2147483647, got inf"},
      {"c:Add(-1/0)", "test.Counter.Add: argument 1 expected an integer from -2147483648 to 2147483647, got -inf"},
      {"c:Add(2^31)", "got 2147483648"},
      {"c:Add(-2^31 - 1)", "got -2147483649"},
      {"c:Add(1e300)", "got 1e+300"},
      {"c.value = 0/0", "test.Counter.value: argument 1 expected an integer"},
      {"c:Wide(0/0)", "test.Counter.Wide: argument 1 expected an integer from -9223372036854775808"},
      {"c:Scale(0/0)",
       "test.Counter.Scale: argument 1 expected a finite number within the range of a 32-bit float, got nan"},
      {"c:Scale(1e39)", "got 1e+39"},
      {"c:Mix(1/0)", "test.Counter.Mix: argument 1 expected a finite number, got inf"},
      {"c:Mix(-1/0)", "got -inf"},
      {"c:Reserve(101)", "test.Counter.Reserve: argument 1 expected integer from 0 to 100, got 101"},
      {"c:Reserve(-1)", "test.Counter.Reserve: argument 1 expected integer from 0 to 100, got -1"},
      {"c:Reserve(2^31)", "test.Counter.Reserve: argument 1 expected an integer from -2147483648"},
      {"c.capped = 6", "test.Counter.capped: argument 1 expected integer from -5 to 5, got 6"},
      {"c:Follow(nil)", "test.Counter.Follow: argument 1 expected test.Counter, got nil"},
      {"c:SetMode(1)", "test.Counter.SetMode: argument 1 expected a value of test.Mode, got 1"},
      {"c:SetMode(2^31)", "test.Counter.SetMode: argument 1 expected an integer from -2147483648"},
  };
  for (const Case& c : cases) {
    errors.clear();
    EXPECT_FALSE(Run(c.code)) << c.code;
    EXPECT_NE(LastError().find(c.expected), std::string::npos) << c.code << "\n" << LastError();
  }
  ASSERT_TRUE(Run(R"(
    assert(c.value == 3, c.value)
    assert(c:Mix(1e300) == 1e300 and c:Wide(2^53) == 2^53 and c:Scale(0.5) == 1.5)
    c:Reserve(100); assert(c.value == 100)
    c.capped = -5; assert(c.value == -5)
    c:Follow(test.Counter.New(8)); assert(c.value == 8)
    c:SetMode(test.Mode.B); assert(c.value == 5)
  )")) << LastError();
}

TEST_F(BinderTest, DerivedObjectsUseBaseMembersAndPassAsBase) {
  SpecialCounter sc;
  sc.value = 4;
  lua_State* L = state.L();
  // Pushed as a pointer, so the script works on this very object: Add(1) takes sc.value from 4 to
  // 5.
  emberlyn::lua::Stack<SpecialCounter*>::Push(L, &sc);
  lua_setglobal(L, "sc");
  ASSERT_TRUE(Run("assert(sc:Kind() == 'special'); assert(sc:Add(1) == 5); assert(sc == sc)")) << LastError();
  EXPECT_EQ(sc.value, 5);
  // The same object pushed twice is the same userdata.
  emberlyn::lua::Stack<SpecialCounter*>::Push(L, &sc);
  lua_setglobal(L, "sc2");
  ASSERT_TRUE(Run("assert(rawequal(sc, sc2))")) << LastError();
}

TEST_F(BinderTest, DestroyedSceneObjectReadsDestroyed) {
  auto* go = engine::GameObject::Create("probe");
  Probe* p = go->AddComponent<Probe>();
  lua_State* L = state.L();
  emberlyn::lua::Stack<Probe*>::Push(L, p);
  lua_setglobal(L, "probe");
  ASSERT_TRUE(Run("probe:Hit()")) << LastError();
  EXPECT_EQ(p->hits, 1);
  // Takes effect at once, with no frame needed. From here on p dangles, while the userdata in the
  // global stays and has to notice.
  engine::Object::DestroyImmediate(go);
  errors.clear();
  EXPECT_FALSE(Run("probe:Hit()"));
  EXPECT_NE(LastError().find("test.Probe has been destroyed"), std::string::npos) << LastError();
  ASSERT_TRUE(Run("assert(tostring(probe) == 'test.Probe: destroyed')")) << LastError();
}

TEST_F(BinderTest, CallbackFieldHoldsAndReleasesTheFunction) {
  // Later counts are compared with this one, since the bindings may hold references of their own.
  const int base = state.life().liveRefs;
  ASSERT_TRUE(Run(R"(
    c = test.Counter.New(0)
    seen = 0
    c.onChange = function(v) seen = v end
  )")) << LastError();
  EXPECT_EQ(state.life().liveRefs, base + 1);
  ASSERT_TRUE(Run("c:Add(4); assert(seen == 4)")) << LastError();
  // Replacing the function releases the old reference.
  ASSERT_TRUE(Run("c.onChange = function(v) seen = -v end; c:Add(1); assert(seen == -5)")) << LastError();
  EXPECT_EQ(state.life().liveRefs, base + 1);
  ASSERT_TRUE(Run("c.onChange = nil; collectgarbage()")) << LastError();
  EXPECT_EQ(state.life().liveRefs, base);
}

TEST_F(BinderTest, ErrorInCallbackIsReportedAndDoesNotPropagate) {
  Counter c;
  emberlyn::lua::Stack<Counter*>::Push(state.L(), &c);
  lua_setglobal(state.L(), "c");
  ASSERT_TRUE(Run("c.onChange = function(v) error('boom ' .. v) end")) << LastError();
  // Called from C++ with no script around it, so the callback itself has to catch the Lua error
  // and hand it to the sink.
  c.Add(2);
  EXPECT_NE(LastError().find("boom 2"), std::string::npos);
  EXPECT_NE(LastError().find("stack traceback"), std::string::npos);
}

TEST_F(BinderTest, MulticastAddAndRemoveTheSameFunction) {
  Counter c;
  emberlyn::lua::Stack<Counter*>::Push(state.L(), &c);
  lua_setglobal(state.L(), "c");
  // Two adds of f make two entries, so the first Add counts 2. One removal takes out a single
  // entry, and the next Add brings the count to 3. Matching goes by the Lua function: removing an
  // unrelated one returns false.
  ASSERT_TRUE(Run(R"(
    calls = 0
    f = function(v) calls = calls + 1 end
    c:AddListener(f); c:AddListener(f)
  )")) << LastError();
  c.Add(1);
  EXPECT_EQ(state.GetGlobal<int>("calls"), 2);
  ASSERT_TRUE(Run("assert(c:RemoveListener(f)); assert(not c:RemoveListener(function() end))")) << LastError();
  c.Add(1);
  EXPECT_EQ(state.GetGlobal<int>("calls"), 3);
}

TEST(BinderState, CallbacksOutlivingTheStateAreInert) {
  Counter c;
  {
    State s;
    Binder b(s.L());
    Bind(b);
    emberlyn::lua::Stack<Counter*>::Push(s.L(), &c);
    lua_setglobal(s.L(), "c");
    ASSERT_TRUE(s.DoString("hits = 0; c.onChange = function() hits = hits + 1 end; c:AddListener(function() end)"));
    c.Add(1);
    EXPECT_EQ(s.GetGlobal<int>("hits"), 1);
    s.Close();
  }
  // The state is gone: both callbacks are still stored but do nothing.
  ASSERT_TRUE(static_cast<bool>(c.onChange));
  c.Add(1);
  c.onChange = nullptr;
  c.changed.Clear();
}

TEST_F(BinderTest, ScriptRoutinesWaitAndStop) {
  auto* go = engine::GameObject::Create("host");
  Probe* host = go->AddComponent<Probe>();
  emberlyn::lua::RegisterRoutines(state.L(), emberlyn::lua::ComponentRoutineHost([host] { return host; }));
  // Start runs the function up to its first wait, so one entry is logged before any frame. The
  // global req is set after r1 has started, which works because it is looked up when WaitFor is
  // reached.
  ASSERT_TRUE(Run(R"(
    log = {}
    local function note(s) log[#log + 1] = s end
    r1 = Routine.Start(function(a)
      note("start " .. a)
      Routine.WaitFrame(); note("frame")
      Routine.WaitSeconds(0.05); note("seconds")
      Routine.WaitEndOfFrame(); note("end")
      local n = 0
      Routine.WaitUntil(function() n = n + 1; return n >= 3 end); note("until")
      Routine.WaitFor(req); note("request")
    end, "x")
    req = { isDone = false }
    r2 = Routine.Start(function() while true do Routine.WaitFrame() ticks = (ticks or 0) + 1 end end)
    assert(log[1] == "start x" and #log == 1)
  )")) << LastError();
  engine::Engine::Get().RunFrames(1);
  ASSERT_TRUE(Run("assert(log[2] == 'frame', tostring(log[2]))")) << LastError();
  // Ten frames cover the 0.05 seconds, the end of the frame and the condition, which turns true on
  // its third try. The routine then waits for req, hence no sixth entry.
  engine::Engine::Get().RunFrames(10);
  ASSERT_TRUE(Run("assert(log[4] == 'end' and log[5] == 'until' and log[6] == nil, table.concat(log, ','))"))
      << LastError();
  ASSERT_TRUE(Run("req.isDone = true; assert(not r1.isDone)")) << LastError();
  engine::Engine::Get().RunFrames(1);
  ASSERT_TRUE(Run("assert(log[6] == 'request' and r1.isDone)")) << LastError();
  // ticks is saved after the stop, so a further step in the next three frames would show.
  ASSERT_TRUE(Run("r2:Stop(); t = ticks")) << LastError();
  engine::Engine::Get().RunFrames(3);
  ASSERT_TRUE(Run("assert(ticks == t and r2.isDone)")) << LastError();
}

TEST_F(BinderTest, RoutineErrorIsReportedWithTraceback) {
  auto* go = engine::GameObject::Create("host");
  Probe* host = go->AddComponent<Probe>();
  emberlyn::lua::RegisterRoutines(state.L(), emberlyn::lua::ComponentRoutineHost([host] { return host; }));
  ASSERT_TRUE(Run("r = Routine.Start(function() Routine.WaitFrame(); error('bad step') end)")) << LastError();
  // The error is raised in a frame, after Start has returned, so it shows up in the sink. The
  // routine then counts as done, and a script polling isDone does not wait forever.
  engine::Engine::Get().RunFrames(2);
  EXPECT_NE(LastError().find("bad step"), std::string::npos);
  EXPECT_NE(LastError().find("stack traceback"), std::string::npos);
  ASSERT_TRUE(Run("assert(r.isDone)")) << LastError();
}

TEST(BinderState, ClosingTheStateStopsItsRoutines) {
  engine::Engine::Reset();
  auto* go = engine::GameObject::Create("host");
  Probe* host = go->AddComponent<Probe>();
  {
    State s;
    emberlyn::lua::RegisterRoutines(s.L(), emberlyn::lua::ComponentRoutineHost([host] { return host; }));
    // One routine resumes each frame, the other has 100 seconds to go. Both are driven by a host
    // that outlives the state, so closing must stop them: a later step would resume a thread of a
    // freed interpreter.
    ASSERT_TRUE(s.DoString("Routine.Start(function() while true do Routine.WaitFrame() end end)"));
    ASSERT_TRUE(s.DoString("Routine.Start(function() Routine.WaitSeconds(100) end)"));
    engine::Engine::Get().RunFrames(2);
    s.Close();
  }
  // The step machines are gone; frames run on without touching the closed state.
  engine::Engine::Get().RunFrames(3);
  engine::Engine::Reset();
}

}  // namespace

namespace {
TEST(BinderRegistry, AFailingRegistrationIsReportedAndTheOthersRun) {
  emberlyn::lua::BindingRegistry reg;
  reg.Add([](Binder& b) { b.Function("first", [] { return 1; }); });
  // Each registration is guarded by itself: this throw is reported once and makes BindAll return
  // false, and the one after it still runs.
  reg.Add([](Binder&) { throw emberlyn::lua::Error("broken binding"); });
  reg.Add([](Binder& b) { b.Function("third", [] { return 3; }); });
  State s;
  std::vector<std::string> errors;
  s.SetErrorSink([&](const std::string& e) { errors.push_back(e); });
  EXPECT_FALSE(reg.BindAll(s.L()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_NE(errors[0].find("broken binding"), std::string::npos);
  EXPECT_TRUE(s.DoString("assert(first() == 1 and third() == 3)"));
}
}  // namespace
