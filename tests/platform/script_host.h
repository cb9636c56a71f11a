#pragma once
// A platform fixture with a Lua host over every binding, for tests that go through the scripts.
#include <memory>
#include <string>

#include "bindings/Bindings.h"
#include "lua/LuaState.h"

namespace platformtest {

template <class Base>
class WithScripts : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    emberlyn::RegisterAllBindings();
    host = std::make_unique<emberlyn::lua::LuaState>();
    host->BindAll();
    ASSERT_FALSE(this->log.Contains(engine::LogType::Error, "binding registration failed"));
  }
  void TearDown() override {
    host.reset();
    Base::TearDown();
  }
  // Runs a chunk; a failure is a test failure naming the last error logged.
  bool Run(const std::string& code) {
    bool ok = host->state().DoString(code, "=script_test");
    if (!ok) ADD_FAILURE() << Last();
    return ok;
  }
  std::string Last() const {
    auto l = this->log.lines(engine::LogType::Error);
    return l.empty() ? "" : l.back();
  }
  std::string Eval(const std::string& expr) {
    Run("evalResult = tostring(" + expr + ")");
    return host->state().GetGlobal<std::string>("evalResult");
  }

  std::unique_ptr<emberlyn::lua::LuaState> host;
};

}  // namespace platformtest
