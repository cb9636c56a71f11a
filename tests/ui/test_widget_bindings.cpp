// What scripts see of the tweens, the floating texts, the radar chart and the calendar.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "lua/LuaBindings.h"
#include "lua/bind/Binder.h"
#include "lua/bind/State.h"
#include "ui/FloatingTexts.h"
#include "ui/UIBindings.h"

namespace {
using emberlyn::lua::State;

class WidgetBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Time::SetFrameTime(1.0f / 64);
    engine::Clock::SetUtcOffset(0);
    engine::Clock::SetNow(std::chrono::sys_days(std::chrono::year{2024} / 9 / 14));
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    emberlyn::lua::Binder b(state_.L());
    emberlyn::RegisterEngineTypeBindings(b);
    emberlyn::RegisterUIBindings(b);
    canvas_ = engine::GameObject::Create("Canvas");
    canvas_->AddComponent<engine::Canvas>();
    emberlyn::lua::Stack<engine::GameObject*>::Push(state_.L(), canvas_);
    lua_setglobal(state_.L(), "canvas");
  }
  void TearDown() override {
    state_.Close();
    engine::Engine::Reset();
  }
  bool Run(const std::string& code) { return state_.DoString(code, "=widgets_test"); }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }

  State state_;
  std::vector<std::string> errors_;
  engine::GameObject* canvas_ = nullptr;
};

TEST_F(WidgetBindings, WholeNumbersFromScriptsStayIntegers) {
  ASSERT_TRUE(Run(R"(
    hud = HUDText.Get(canvas)
    hud:Add(5, Color(1, 0, 0, 1), 0)
    hud:Add(3, Color(1, 0, 0, 1), 0)
    hud:Add(2.5, Color(1, 0, 0, 1), 0)
    hud:Add("Miss", Color(1, 1, 1, 1), 0)
    hud:Add(0, Color(1, 1, 1, 1), 0)
    assert(hud.isVisible)
    assert(hud.maxTextCount == 5)
    hud.ambigiousFont = 12  -- not a font: ignored
  )")) << Last();
  auto* hud = canvas_->GetComponent<emberlyn::HUDText>();
  ASSERT_NE(hud, nullptr);
  std::vector<std::string> shown;
  for (auto& e : hud->entries()) shown.push_back(e->label->text());
  std::sort(shown.begin(), shown.end());
  // 5 and 3 merged into +8 (2.5 merged too: same sign within the second) and the text on its own.
  EXPECT_EQ(shown, (std::vector<std::string>{"+10", "Miss"}));
  EXPECT_EQ(hud->trueTypeFont, "");
}

TEST_F(WidgetBindings, TweensFromScripts) {
  ASSERT_TRUE(Run(R"(
    local go = GameObject.Create("Panel", canvas)
    local t = TweenScale.Begin(go, 0.25, Vector3(2, 2, 2))
    t.method = UITweener.Method.EaseOut
    finished = 0
    t:AddOnFinished(function() finished = finished + 1 end)
    t.OnTweenFinished = function(tw) assert(tw == t) end
    assert(t.duration == 0.25)
    local a = TweenAlphaUGUI.Begin(go, 0, 0.5)
    assert(a.alpha == 1)
    popped = false
    seq = TweenUtils.TweenOpen(go, function() popped = true end)
    assert(TweenUtils.TweenClose(nil) == nil)
  )")) << Last();
  engine::Engine::Get().RunFrames(30);
  ASSERT_TRUE(Run("assert(finished == 1, finished); assert(popped); assert(not seq:IsActive())")) << Last();
}

TEST_F(WidgetBindings, RadarAndCalendarFromScripts) {
  ASSERT_TRUE(Run(R"(
    local chartGo = GameObject.Create("Chart", canvas)
    local chart = AttrStarImage.Add(chartGo)
    chart:SetMax(5)
    for i = 0, 4 do chart:SetValue(i, 20 * (i + 1)) end
    chart:SetValue(9, 1)
    chart:UpdateDisplay()
    assert(#chart.Attributes == 5 and chart.Attributes[5] == 100)

    local cal = Calendar.Create(canvas, E_DisplayType.Chinese)
    assert(cal.title == "2024年9月14日", cal.title)
    picked = nil
    cal.onDayClick:AddListener(function(d) picked = d end)
    cal.CalendarType = E_CalendarType.Month
    assert(cal.title == "2024年9月")
    cal.selected = CalendarDate(2025, 1, 31)
    assert(cal.title == "2025年1月")
  )")) << Last();
}

}  // namespace
