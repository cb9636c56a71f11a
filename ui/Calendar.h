#pragma once
// A canvas calendar with three views (the 42 days around a month, the 12 months of a year, a span of
// 12 years), paged by its next and previous buttons and refined by clicking cells; and a date picker
// made of a text field, a pick button and a calendar that closes after each picked day.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/Multicast.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

namespace emberlyn {

// A calendar date (local, no time of day).
struct CalendarDate {
  int year = 1970, month = 1, day = 1;
  CalendarDate() = default;
  CalendarDate(int y, int m, int d) : year(y), month(m), day(d) {}
  explicit CalendarDate(std::chrono::year_month_day ymd)
      : year(int(ymd.year())), month(int(unsigned(ymd.month()))), day(int(unsigned(ymd.day()))) {}
  std::chrono::year_month_day ymd() const {
    return std::chrono::year{year} / std::chrono::month{unsigned(month)} / std::chrono::day{unsigned(day)};
  }
  // The local date of the engine's clock ("now" is injectable in tests).
  static CalendarDate Today();
  CalendarDate AddDays(int n) const;
  // Keeps the day of the month where it exists, else takes the month's last day.
  CalendarDate AddMonths(int n) const;
  CalendarDate AddYears(int n) const;
  int DayOfWeek() const;  // Sunday 0 ... Saturday 6
  // A date of the calendar: years 1 to 9999, months 1 to 12, a day the month has.
  bool IsValid() const { return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && ymd().ok(); }
  std::string ToString() const;  // "2024-02-31" (also for impossible dates, for error texts)
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// One event kind with a date argument (day, month and year clicks).
class CalendarDateEvent {
 public:
  Multicast<CalendarDate> listeners;
  void AddListener(Callback<CalendarDate> cb) { listeners.Add(std::move(cb)); }
  void RemoveListener(const Callback<CalendarDate>& cb) { listeners.Remove(cb); }
  void RemoveAllListeners() { listeners.Clear(); }
  void Invoke(CalendarDate d) { listeners.Invoke(d); }
};
using DayClickEvent = CalendarDateEvent;
using MonthClickEvent = CalendarDateEvent;
using YearClickEvent = CalendarDateEvent;

enum class E_CalendarType { Day = 0, Month = 1, Year = 2 };
enum class E_DisplayType { Standard = 0, Chinese = 1 };

// Date lists of the three views.
class CalendarData {
 public:
  static std::vector<CalendarDate> Days(CalendarDate month);
  static std::vector<CalendarDate> Months(CalendarDate year);
  static std::vector<CalendarDate> Years(CalendarDate year);
  // Weekday label of i (0 Sunday) and month name of m (1..12); empty for anything else.
  static std::string WeekName(int i, E_DisplayType type);
  static std::string MonthName(int m, E_DisplayType type);
};

// One cell: its date and its text (the child "Text").
class DMY : public engine::Component {
 public:
  CalendarDate DateTime;
  engine::Handle<engine::Text> _text;
  void Awake() override;
};

class Calendar : public engine::Component {
 public:
  std::shared_ptr<DayClickEvent> m_onDayClickEvent = std::make_shared<DayClickEvent>();
  std::shared_ptr<MonthClickEvent> m_onMonthClickEvent = std::make_shared<MonthClickEvent>();
  std::shared_ptr<YearClickEvent> m_onYearClickEvent = std::make_shared<YearClickEvent>();
  CalendarDate m_selectDT = CalendarDate::Today();
  // Writing the type through set_CalendarType switches the containers to match the view.
  E_CalendarType CalendarType = E_CalendarType::Day;
  E_DisplayType DisplayType = E_DisplayType::Chinese;

  void Awake() override;
  void Refresh();

  void set_CalendarType(E_CalendarType t);

  // The handlers of the buttons and cells (the scene's buttons call them).
  void NextClick();
  void LastClick();
  void TimeButtonClick();
  void DayClick(const DMY& cell);
  void MonthYearClick(const DMY& cell);

  const std::vector<engine::Handle<DMY>>& days() const { return _daysPool; }
  const std::vector<engine::Handle<DMY>>& monthYears() const { return _monthYearPool; }
  std::string titleText() const;
  engine::GameObject* weeksPanel() const { return _weeksPanel.get(); }
  engine::GameObject* daysPanel() const { return _daysPanel.get(); }
  engine::GameObject* monthPanel() const { return _monthPanel.get(); }

 private:
  void RefreshCalendar();
  void RefreshTimeButtonContent();
  void ShowContainers(E_CalendarType t);

  engine::Handle<engine::Text> _timeButtonText;
  engine::Handle<engine::GameObject> _weeksPanel, _daysPanel, _monthPanel;
  std::vector<engine::Handle<DMY>> _daysPool;
  std::vector<engine::Handle<DMY>> _monthYearPool;
};

class DatePicker : public engine::Component {
 public:
  void Awake() override;
  CalendarDate DateTime() const { return _dateTime; }
  void set_DateTime(CalendarDate d);
  Calendar* calendar() const { return _calendar.get(); }
  std::string fieldText() const;

 private:
  void Refresh();
  engine::Handle<engine::Text> _dateText;
  engine::Handle<Calendar> _calendar;
  CalendarDate _dateTime = CalendarDate::Today();
};

// Builds the children a calendar expects (title buttons, weekday, day and month templates) under
// parent and adds the calendar; for the scripts' screens and for tests.
Calendar* CreateCalendar(engine::GameObject* parent, E_DisplayType display = E_DisplayType::Chinese, float cell = 40);

}  // namespace emberlyn
