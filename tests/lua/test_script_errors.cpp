// The host's script error sink: every error is counted, repeats from one place are collapsed in the
// log, and every kind of script error reaches it.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "engine/core/Log.h"
#include "lua/LuaState.h"
#include "lua/ScriptErrors.h"

namespace {

using emberlyn::lua::ScriptErrors;
using Clock = std::chrono::steady_clock;

class ScriptErrorSink : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptErrors::Instance().Reset();
    ScriptErrors::Instance().SetClock([this] { return now; });
  }
  void TearDown() override { ScriptErrors::Instance().Reset(); }
  void After(int ms) { now += std::chrono::milliseconds(ms); }
  // The N of every "... repeated N times" line about the place.
  int64_t RepeatsLogged(const std::string& place) const {
    static const std::regex re(R"( \.\.\. repeated (\d+) times?$)");
    int64_t n = 0;
    for (auto& l : log.lines(engine::LogType::Error)) {
      std::smatch m;
      if (l.rfind(place, 0) == 0 && std::regex_search(l, m, re)) n += std::stoll(m[1]);
    }
    return n;
  }
  size_t FullReports(const std::string& place) const {
    size_t n = 0;
    for (auto& l : log.lines(engine::LogType::Error))
      if (l.rfind(place, 0) == 0 && l.find(" ... repeated ") == std::string::npos) ++n;
    return n;
  }

  Clock::time_point now{};
  engine::LogCapture log;
};

TEST_F(ScriptErrorSink, RepeatsFromOnePlaceAreCountedAndToldAtMostOnceASecond) {
  auto& errors = ScriptErrors::Instance();
  const std::string place = "Game/Hud.lua:7: attempt to index a nil value";
  for (int i = 0; i < 115; ++i) {
    errors.Report(place + "\nstack traceback:\n\tGame/Hud.lua:7: in function 'draw'");
    After(10);  // a frame
    errors.Flush();
  }
  errors.Flush(true);
  EXPECT_EQ(errors.count(), 115);
  EXPECT_EQ(FullReports(place), size_t(ScriptErrors::kFullReports));
  EXPECT_EQ(RepeatsLogged(place), 115 - ScriptErrors::kFullReports);
  // 1.15 s of frames: the repeats are told once within the second and once at the end.
  EXPECT_LE(log.Count(" ... repeated "), 2u);
  EXPECT_GE(log.Count(" ... repeated "), 1u);
}

TEST_F(ScriptErrorSink, PlacesAreCollapsedApartAndNothingIsToldTwice) {
  auto& errors = ScriptErrors::Instance();
  for (int i = 0; i < 5; ++i) {
    errors.Report("a.lua:1: one");
    errors.Report("b.lua:2: two\nstack traceback:");
  }
  EXPECT_EQ(FullReports("a.lua:1: one"), 3u);
  EXPECT_EQ(FullReports("b.lua:2: two"), 3u);
  errors.Flush();  // the second is not over: nothing yet
  EXPECT_EQ(log.Count(" ... repeated "), 0u);
  After(1000);
  errors.Flush();
  EXPECT_EQ(RepeatsLogged("a.lua:1: one"), 2);
  EXPECT_EQ(RepeatsLogged("b.lua:2: two"), 2);
  errors.Flush(true);  // all told already
  EXPECT_EQ(log.Count(" ... repeated "), 2u);
  EXPECT_EQ(errors.count(), 10);
}

// Each kind of script error, raised through the host's state, reaches the count.
TEST(ScriptErrorKinds, EveryErrorOfAStateIsCounted) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"a chunk", "error('in the chunk')"},
      {"a chunk made with load", "local f = load('error(\"loaded\")'); f()"},
      {"a syntax error", "local = 1"},
      {"a missing module", "require('no.such.module')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptErrors::Instance().Reset();
    emberlyn::lua::LuaState state;
    EXPECT_FALSE(state.state().DoBuffer(c.code, "=test"));
    EXPECT_EQ(ScriptErrors::Instance().count(), 1);
  }
  ScriptErrors::Instance().Reset();
  emberlyn::lua::LuaState state;
  ASSERT_TRUE(state.state().DoBuffer("function Broken() error('from a callback') end", "=test"));
  emberlyn::lua::LuaFunction broken = state.GetFunction("Broken");
  EXPECT_FALSE(broken.TryCall());
  EXPECT_EQ(ScriptErrors::Instance().count(), 1);
  broken.Reset();
  ScriptErrors::Instance().Reset();
}

}  // namespace
