// Calendar date lists, views, paging, clicks and the date picker, on a calendar built with the
// children it expects.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Selectable.h"
#include "engine/app/Application.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Canvas.h"
#include "tests/support/golden.h"
#include "ui/Calendar.h"

using namespace engine;
using namespace emberlyn;

namespace {

// The two corner dates of the grid for a month, and how its cells split between the neighbouring
// months and the month itself.
struct CellsCase {
  const char* name;
  CalendarDate month;
  CalendarDate first, last;
  int before;  // grey days of the previous month
  int inMonth;
};

// A month that starts on a Sunday still gets a full week of the month before. September 2024 has
// seven grey cells, 25 to 31 August, then 30 days of its own, which leaves 5 cells and ends the
// grid on 5 October.
TEST(CalendarData, FortyTwoCellsStartingOnSunday) {
  const CellsCase cases[] = {
      {"March 2024 starts on Friday", {2024, 3, 5}, {2024, 2, 25}, {2024, 4, 6}, 5, 31},
      {"September 2024 starts on Sunday", {2024, 9, 1}, {2024, 8, 25}, {2024, 10, 5}, 7, 30},
      {"leap February 2024", {2024, 2, 29}, {2024, 1, 28}, {2024, 3, 9}, 4, 29},
      {"February 2023", {2023, 2, 10}, {2023, 1, 29}, {2023, 3, 11}, 3, 28},
  };
  for (const auto& c : cases) {
    auto days = CalendarData::Days(c.month);
    // Stops the test here on a wrong size, since the lines below index into the list.
    ASSERT_EQ(days.size(), 42u) << c.name;
    EXPECT_EQ(days.front(), c.first) << c.name;
    EXPECT_EQ(days.back(), c.last) << c.name;
    // The count of grey days is also the index of the 1st, as cells count from 0: March 2024 has
    // 25 to 29 February in cells 0 to 4 and its own first day in cell 5.
    EXPECT_EQ(days[size_t(c.before)], CalendarDate(c.month.year, c.month.month, 1)) << c.name;
    int in = 0;
    for (size_t i = 0; i < days.size(); ++i) {
      in += days[i].month == c.month.month ? 1 : 0;
      // Sunday is 0, so the column of a cell and its weekday are the same number in every row.
      EXPECT_EQ(days[i].DayOfWeek(), int(i % 7)) << c.name;
    }
    // Comparing the month number without the year is enough, because 42 days in a row cannot reach
    // the same month of another year.
    EXPECT_EQ(in, c.inMonth) << c.name;
  }
}

TEST(CalendarData, MonthsYearsAndNames) {
  // The day passed in is dropped: 9 July gives the first of each month of 2024.
  auto months = CalendarData::Months({2024, 7, 9});
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months[0], CalendarDate(2024, 1, 1));
  EXPECT_EQ(months[11], CalendarDate(2024, 12, 1));
  // The list starts five years before the given one, so the given date sits at index 5 and the
  // span is 2019 to 2030. Month and day are kept where the year has them; otherwise the day drops
  // to the last of the month.
  auto years = CalendarData::Years({2024, 2, 29});
  ASSERT_EQ(years.size(), 12u);
  EXPECT_EQ(years[0], CalendarDate(2019, 2, 28));  // no 29 February in 2019
  EXPECT_EQ(years[11], CalendarDate(2030, 2, 28));
  EXPECT_EQ(years[5], CalendarDate(2024, 2, 29));

  EXPECT_EQ(CalendarData::MonthName(5, E_DisplayType::Standard), "May.");
  EXPECT_EQ(CalendarData::MonthName(9, E_DisplayType::Standard), "Sept.");
  EXPECT_EQ(CalendarData::MonthName(11, E_DisplayType::Chinese), "十一月");
  // Months count from 1 and weekdays from 0, so 13 and 7 are the first values past the end. Both
  // give an empty string, as does a display type without names.
  EXPECT_EQ(CalendarData::MonthName(13, E_DisplayType::Chinese), "");
  EXPECT_EQ(CalendarData::WeekName(0, E_DisplayType::Standard), "Sunday");
  EXPECT_EQ(CalendarData::WeekName(6, E_DisplayType::Chinese), "六");
  EXPECT_EQ(CalendarData::WeekName(7, E_DisplayType::Chinese), "");
  EXPECT_EQ(CalendarData::WeekName(1, static_cast<E_DisplayType>(5)), "");
}

TEST(CalendarData, AddingMonthsTakesTheLastDayWhereNeeded) {
  // The day is cut to the length of the target month, which depends on the year: 31 January plus
  // one month is the 29th in 2024 and the 28th in 2023. The same holds going backwards, and
  // December carries into the next year.
  EXPECT_EQ(CalendarDate(2024, 1, 31).AddMonths(1), CalendarDate(2024, 2, 29));
  EXPECT_EQ(CalendarDate(2023, 1, 31).AddMonths(1), CalendarDate(2023, 2, 28));
  EXPECT_EQ(CalendarDate(2024, 3, 31).AddMonths(-1), CalendarDate(2024, 2, 29));
  EXPECT_EQ(CalendarDate(2024, 12, 15).AddMonths(1), CalendarDate(2025, 1, 15));
}

// Gives each test a fresh engine, a fixed clock and an empty root object to build the calendar on.
class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    // Today is 5 March 2024 (local time UTC+8, where it is already the 5th).
    Clock::SetUtcOffset(8 * 3600);
    // 20:00 UTC on 4 March plus 8 hours is 04:00 on 5 March. A calendar that took the UTC date
    // would show the 4th and fail the tests.
    Clock::SetNow(std::chrono::sys_days(std::chrono::year{2024} / 3 / 4) + std::chrono::hours(20));
    root = GameObject::Create("Canvas");
  }
  void TearDown() override { Engine::Reset(); }
  // Invokes the button's event directly, so neither its position nor whether it is visible plays a
  // part. The assertion leaves only this helper when the object is null; the calling test records
  // the failure and goes on.
  void Click(GameObject* g) {
    ASSERT_NE(g, nullptr);
    g->GetComponent<Button>()->onClick.Invoke();
  }
  // A button that is not found arrives as null in the overload above, which reports it.
  void Click(Calendar* cal, const char* button) { Click(cal->gameObject()->FindChild(std::string("Title/") + button)); }
  GameObject* root = nullptr;
};

TEST_F(CalendarTest, DayViewOfTodayWithGreyNeighbours) {
  Calendar* cal = CreateCalendar(root);
  EXPECT_EQ(cal->m_selectDT, CalendarDate(2024, 3, 5));
  EXPECT_EQ(cal->titleText(), "2024年3月5日");
  ASSERT_EQ(cal->days().size(), 42u);
  ASSERT_EQ(cal->monthYears().size(), 12u);
  EXPECT_EQ(cal->weeksPanel()->childCount(), 7);  // the template is gone
  EXPECT_EQ(cal->weeksPanel()->GetChild(0)->GetComponent<Text>()->text(), "日");
  const DMY* first = cal->days()[0].get();
  EXPECT_EQ(first->DateTime, CalendarDate(2024, 2, 25));
  EXPECT_EQ(first->_text->text(), "25");
  // Cell 0 is outside March and therefore grey; cell 5 is 1 March, the first one drawn in black.
  EXPECT_EQ(first->_text->color, (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(cal->days()[5]->_text->text(), "1");
  EXPECT_EQ(cal->days()[5]->_text->color, Color::black());
  EXPECT_EQ(cal->days()[41]->DateTime, CalendarDate(2024, 4, 6));
}

TEST_F(CalendarTest, TitleButtonClimbsViewsAndPagingFollows) {
  Calendar* cal = CreateCalendar(root, E_DisplayType::Standard);
  cal->m_selectDT = {2024, 1, 31};
  // In the day view this button moves m_selectDT by one month, with the day cut to fit: 31 January
  // becomes 29 February.
  Click(cal, "NextButton");
  EXPECT_EQ(cal->m_selectDT, CalendarDate(2024, 2, 29));
  EXPECT_EQ(cal->titleText(), "2/29/2024");

  std::vector<E_CalendarType> seen;
  // The climb goes from days to months to years, and the third click stays at years because there
  // is no view above it.
  for (int i = 0; i < 3; ++i) {
    Click(cal, "TimeButton");
    seen.push_back(cal->CalendarType);
  }
  EXPECT_EQ(seen, (std::vector<E_CalendarType>{E_CalendarType::Month, E_CalendarType::Year, E_CalendarType::Year}));
  EXPECT_FALSE(cal->daysPanel()->activeSelf());
  EXPECT_FALSE(cal->weeksPanel()->activeSelf());
  // The month and year views share this panel and its twelve cells; only the texts and dates in
  // them change.
  EXPECT_TRUE(cal->monthPanel()->activeSelf());
  EXPECT_EQ(cal->monthYears()[0]->_text->text(), "2019");
  EXPECT_EQ(cal->monthYears()[11]->_text->text(), "2030");
  // A page of the year view is twelve years. The selected year goes from 2024 to 2036, and the
  // cells again start five years before it, at 2031.
  Click(cal, "NextButton");
  EXPECT_EQ(cal->monthYears()[0]->_text->text(), "2031");
  EXPECT_EQ(cal->monthYears()[11]->_text->text(), "2042");
  EXPECT_EQ(cal->titleText(), "2036");
}

TEST_F(CalendarTest, CellClicksRefineTheViewAndRaiseEvents) {
  Calendar* cal = CreateCalendar(root);
  std::vector<std::string> events;
  // Each entry notes the view that is current while the event is being raised. The expected list
  // therefore also fixes the order: a cell click switches the view first and raises its event
  // afterwards.
  auto record = [&](const char* kind) {
    return Callback<CalendarDate>([&events, kind, cal](CalendarDate d) {
      events.push_back(std::string(kind) + " " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                       std::to_string(d.day) + " view " + std::to_string(int(cal->CalendarType)));
    });
  };
  cal->m_onDayClickEvent->AddListener(record("day"));
  cal->m_onMonthClickEvent->AddListener(record("month"));
  cal->m_onYearClickEvent->AddListener(record("year"));

  Click(cal, "TimeButton");
  Click(cal, "TimeButton");
  Click(cal->monthYears()[7]->gameObject());  // 2026 in the span 2019..2030
  EXPECT_EQ(cal->CalendarType, E_CalendarType::Month);
  EXPECT_EQ(cal->monthYears()[0]->_text->text(), "一月");
  // The month cells hold the first of each month, so this click replaces the 5th, which the year
  // click had kept, with the 1st.
  Click(cal->monthYears()[9]->gameObject());  // October 2026
  EXPECT_EQ(cal->CalendarType, E_CalendarType::Day);
  EXPECT_TRUE(cal->daysPanel()->activeSelf());
  EXPECT_FALSE(cal->monthPanel()->activeSelf());
  EXPECT_EQ(cal->m_selectDT, CalendarDate(2026, 10, 1));
  // A grey day of the next month moves the grid there.
  Click(cal->days()[40]->gameObject());
  // October 2026 starts on a Thursday, so its 1st is cell 4, 1 November is cell 35 and cell 40 is
  // 6 November. November starts on a Sunday, so the new grid opens with seven October days, from
  // the 25th.
  EXPECT_EQ(cal->m_selectDT.month, 11);
  EXPECT_EQ(cal->days()[0]->DateTime, CalendarDate(2026, 10, 25));
  EXPECT_EQ(events,
            (std::vector<std::string>{"year 2026-3-5 view 1", "month 2026-10-1 view 0", "day 2026-11-6 view 0"}));
}

TEST_F(CalendarTest, WritingTheTypeSwitchesTheView) {
  Calendar* cal = CreateCalendar(root);
  // The setter alone must swap the panels, refill the cells and shorten the title; no button is
  // clicked here.
  cal->set_CalendarType(E_CalendarType::Month);
  EXPECT_TRUE(cal->monthPanel()->activeSelf());
  EXPECT_FALSE(cal->daysPanel()->activeSelf());
  EXPECT_EQ(cal->monthYears()[2]->_text->text(), "三月");
  EXPECT_EQ(cal->titleText(), "2024年3月");
  cal->set_CalendarType(E_CalendarType::Day);
  EXPECT_TRUE(cal->daysPanel()->activeSelf());
  EXPECT_FALSE(cal->monthPanel()->activeSelf());
}

TEST_F(CalendarTest, PickerShowsThePickedDayAndCloses) {
  GameObject* picker = GameObject::Create("Picker", root);
  GameObject* field = GameObject::Create("DateText", picker);
  field->AddComponent<Text>();
  GameObject* pick = GameObject::Create("PickButton", picker);
  pick->AddComponent<Image>();
  pick->AddComponent<Button>();
  Calendar* cal = CreateCalendar(picker, E_DisplayType::Standard);
  // The text, the button and the calendar already exist under the picker, which is off while
  // DatePicker is added. The checks begin once it has been switched on.
  picker->SetActive(false);
  auto* dp = picker->AddComponent<DatePicker>();
  picker->SetActive(true);
  EXPECT_FALSE(cal->gameObject()->activeSelf());  // closed from the start
  // The picker writes the date in its own form, whatever the display type of its calendar: the
  // title below reads 3/6/2024 while the field reads 2024年3月6日.
  EXPECT_EQ(field->GetComponent<Text>()->text(), "2024年3月5日");
  Click(pick);
  EXPECT_TRUE(cal->gameObject()->activeSelf());
  // The grid starts on 25 February, so 1 March is cell 5 and cell 10 is the 6th. This one click
  // must set the date, write the field and close the calendar.
  Click(cal->days()[10]->gameObject());  // 6 March 2024
  EXPECT_EQ(dp->DateTime(), CalendarDate(2024, 3, 6));
  EXPECT_EQ(field->GetComponent<Text>()->text(), "2024年3月6日");
  EXPECT_FALSE(cal->gameObject()->activeSelf());
  EXPECT_EQ(cal->titleText(), "3/6/2024");
  // Setting the date from code has to update the field as well, without a click.
  dp->set_DateTime({2025, 12, 1});
  EXPECT_EQ(field->GetComponent<Text>()->text(), "2025年12月1日");
}

}  // namespace

namespace {

// The picture can stay the same from run to run because the fixture pins today to 5 March 2024 and
// the screen size is set here before anything is built.
TEST_F(CalendarTest, ChineseMonthGolden) {
  Screen::width = 320;
  Screen::height = 360;
  RectTransform::Of(root)->Stretch();
  root->AddComponent<Canvas>();
  root->AddComponent<Image>()->color = {0.10f, 0.11f, 0.14f, 1};
  CreateCalendar(root, E_DisplayType::Chinese, 40);
  Graphics::RenderNow();
  // Must stop the test when there is no frame, since the next line dereferences the pointer.
  ASSERT_NE(Graphics::lastFrame(), nullptr);
  emberlyn::testing::ExpectMatchesGolden(*Graphics::lastFrame(), "tests/ui/golden/calendar_month_zh.png", 2);
}

}  // namespace
