// What scripts see of the tweens, the floating texts, the radar chart and the calendar.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"
#include "binder/State.h"
#include "ui/FloatingTexts.h"
#include "ui/UIBindings.h"

namespace {
using emberlyn::lua::State;

// Runs Lua code against the bound widgets and then inspects the result from either side, in C++
// through the components or in a second script. The script state, the error list and the canvas
// are new for each test.
class WidgetBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Time::SetFrameTime(1.0f / 64);
    engine::Clock::SetUtcOffset(0);
    // The calendar titles depend on the current date, so the clock is pinned to 14 September 2024
    // with no UTC offset.
    engine::Clock::SetNow(std::chrono::sys_days(std::chrono::year{2024} / 9 / 14));
    // Script errors are collected here and not thrown, so a test can expect a failed Run and then
    // read the message through Last.
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    emberlyn::lua::Binder b(state_.L());
    emberlyn::RegisterEngineTypeBindings(b);
    emberlyn::RegisterUIBindings(b);
    canvas_ = engine::GameObject::Create("Canvas");
    canvas_->AddComponent<engine::Canvas>();
    // Makes the canvas a global named `canvas`, which the scripts use as the parent of what they
    // create.
    emberlyn::lua::Stack<engine::GameObject*>::Push(state_.L(), canvas_);
    lua_setglobal(state_.L(), "canvas");
  }
  void TearDown() override {
    // The script state goes first, while the engine objects that its globals refer to still exist.
    state_.Close();
    engine::Engine::Reset();
  }
  // Returns false when the code fails to load or run. Lua uses a chunk name that starts with "="
  // as it stands in its messages.
  bool Run(const std::string& code) { return state_.DoString(code, "=widgets_test"); }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }

  State state_;
  std::vector<std::string> errors_;
  engine::GameObject* canvas_ = nullptr;
};

TEST_F(WidgetBindings, WholeNumbersFromScriptsStayIntegers) {
  // The three positive numbers land in one entry that shows +10, without a fraction. "Miss" gets
  // its own entry, and adding 0 leaves nothing to show.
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
  // Sorted so that the check does not depend on the order in which the widget keeps its entries.
  std::sort(shown.begin(), shown.end());
  // 5 and 3 merged into +8 (2.5 merged too: same sign within the second) and the text on its own.
  EXPECT_EQ(shown, (std::vector<std::string>{"+10", "Miss"}));
  // Lua readily turns numbers into strings, so this checks that 12 was not taken as a font name.
  EXPECT_EQ(hud->trueTypeFont, "");
}

TEST_F(WidgetBindings, TweensFromScripts) {
  // `finished`, `popped` and `seq` are globals because a second chunk reads them. The callbacks
  // run from frames after this chunk has ended, so the bindings must keep the functions alive
  // until then.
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
  // 30 frames are 0.47 s, longer than both the 0.25 s scale tween and the opening pop.
  engine::Engine::Get().RunFrames(30);
  ASSERT_TRUE(Run("assert(finished == 1, finished); assert(popped); assert(not seq:IsActive())")) << Last();
}

TEST_F(WidgetBindings, RadarAndCalendarFromScripts) {
  // SetValue counts from 0 while the table read back counts from 1, so index 4 with its value 100
  // is Attributes[5]. Index 9 lies outside the chart and must not lengthen the table. The calendar
  // title follows both the selected date and the type; in Month it drops the day.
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

// Numbers are kept in 64 bits and saturate: none of these used to show anything but -2147483648.
TEST_F(WidgetBindings, LargeNumbersSaturateAndNeverChangeSign) {
  // Two limits matter. Sums such as 2000000000 twice, or 2147483647 plus 1, pass the 32-bit range
  // and must come out exact. 9e18 twice would be 1.8e19, above the 64-bit maximum of about
  // 9.22e18, so it stops at that maximum and does not wrap to a negative number.
  struct Case {
    const char* adds;  // Lua expressions added one after the other within a second
    const char* shown;
  } cases[] = {
      {"1e30", "+9223372036854775807"},
      {"-1e30", "-9223372036854775808"},
      {"-3e9", "-3000000000"},
      {"2000000000, 2000000000", "+4000000000"},
      {"2^31", "+2147483648"},
      {"9e18, 9e18", "+9223372036854775807"},
      {"-9e18, -9e18, -9e18", "-9223372036854775808"},
      {"2147483647, 1", "+2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adds);
    // A new object for each case, so entries from the previous case cannot merge into this one.
    ASSERT_TRUE(Run(std::string("local go = GameObject.Create('h', canvas)\n"
                                "hud = HUDText.Get(go)\n"
                                "for _, v in ipairs({") +
                    c.adds + "}) do hud:Add(v, Color(1, 1, 1, 1), 0) end"))
        << Last();
    // The script has just created this object, so it is the last child of the canvas.
    engine::GameObject* go = canvas_->GetChild(canvas_->childCount() - 1);
    auto* hud = go->GetComponent<emberlyn::HUDText>();
    ASSERT_NE(hud, nullptr);
    // One entry shows that the values were merged before the text is compared.
    ASSERT_EQ(hud->entries().size(), 1u);
    EXPECT_EQ(hud->entries()[0]->label->text(), c.shown);
  }
}

TEST_F(WidgetBindings, NaNAndInfinityAreRefusedWithAScriptError) {
  // Division with `/` is floating point in Lua, so these give NaN and the two infinities instead
  // of a division error.
  for (const char* v : {"0/0", "1/0", "-1/0"}) {
    SCOPED_TRACE(v);
    // Cleared so that Last can only return the error of this case.
    errors_.clear();
    EXPECT_FALSE(Run(std::string("HUDText.Get(canvas):Add(") + v + ", Color(1, 1, 1, 1), 0)"));
    EXPECT_NE(Last().find("HUDText.Add: argument 1"), std::string::npos) << Last();
  }
  auto* hud = canvas_->GetComponent<emberlyn::HUDText>();
  ASSERT_NE(hud, nullptr);
  // Get had already added the widget when Add refused its argument, so it exists but must hold no
  // entry.
  EXPECT_TRUE(hud->entries().empty());
}

// Impossible dates from scripts are refused where they are made and where a widget takes them,
// with a script error naming the member; the widget keeps the date it had.
TEST_F(WidgetBindings, ImpossibleDatesAreRefused) {
  // The month setter checks just its own range, so `feb` becomes 31 February without an error. It
  // is kept as a global to be handed to the widgets below.
  ASSERT_TRUE(Run(R"(
    cal = Calendar.Create(canvas, E_DisplayType.Chinese)
    picker = DatePicker.Add(GameObject.Create("Picker", canvas))
    picker.DateTime = CalendarDate(2024, 3, 5)
    -- A date may pass through an impossible one while its fields are set one by one.
    feb = CalendarDate(2024, 1, 31)
    feb.month = 2
  )")) << Last();
  // Range checks come before the check of the whole date. Month 13 is reported as argument 2,
  // while 31 February passes both ranges and is refused as a date. 29 February appears with 2023,
  // which is not a leap year.
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"CalendarDate(2024, 2, 31)", "CalendarDate.New: no such date 2024-02-31"},
      {"CalendarDate(2023, 2, 29)", "CalendarDate.New: no such date 2023-02-29"},
      {"CalendarDate(2024, 4, 31)", "CalendarDate.New: no such date 2024-04-31"},
      {"CalendarDate(2024, 13, 1)", "CalendarDate.New: argument 2 expected integer from 1 to 12, got 13"},
      {"CalendarDate(2024, 0, 1)", "CalendarDate.New: argument 2 expected integer from 1 to 12, got 0"},
      {"CalendarDate(2024, 1, 0)", "CalendarDate.New: argument 3 expected integer from 1 to 31, got 0"},
      {"CalendarDate(0, 1, 1)", "CalendarDate.New: argument 1 expected integer from 1 to 9999, got 0"},
      {"CalendarDate(2024, 0/0, 1)", "CalendarDate.New: argument 2 expected an integer"},
      {"CalendarDate(2024, 1, 1).month = 13", "CalendarDate.month: argument 1 expected integer from 1 to 12, got 13"},
      {"CalendarDate(2024, 1, 1).day = 32", "CalendarDate.day: argument 1 expected integer from 1 to 31, got 32"},
      {"cal.selected = feb", "Calendar.selected: no such date 2024-02-31"},
      {"picker.DateTime = feb", "DatePicker.DateTime: no such date 2024-02-31"},
      {"cal.CalendarType = 3", "Calendar.CalendarType: argument 1 expected integer from 0 to 2, got 3"},
      {"cal.DisplayType = -1", "Calendar.DisplayType: argument 1 expected integer from 0 to 1, got -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    errors_.clear();
    EXPECT_FALSE(Run(c.code));
    // Searches for the text within the message, so anything the script engine puts around it does
    // not matter.
    EXPECT_NE(Last().find(c.error), std::string::npos) << Last();
  }
  // Both widgets must still show the dates they had before the refused assignments. The same `feb`
  // is accepted once its day is 29, since 2024 is a leap year.
  ASSERT_TRUE(Run(R"(
    assert(cal.title == "2024年9月14日", cal.title)
    assert(picker.text == "2024年3月5日", picker.text)
    feb.day = 29
    picker.DateTime = feb
    assert(picker.text == "2024年2月29日", picker.text)
  )")) << Last();
}

}  // namespace
