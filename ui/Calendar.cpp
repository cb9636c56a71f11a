/*
 * Turns one selected date into a grid of dated cells, and clicks on those cells back into a new
 * selected date. Calendar::Awake copies the templates into fixed pools of cells; view changes and
 * page steps only rewrite them. The handlers change m_selectDT or CalendarType first and then call
 * Refresh, which takes the dates from CalendarData and puts entry i into pool cell i. DatePicker
 * listens to its calendar's day event and hides the calendar when a date arrives. CreateCalendar
 * builds the nodes that Awake finds by name, so the names in both must change together.
 */
#include "ui/Calendar.h"

#include <cstdio>

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace emberlyn {

using namespace std::chrono;
using engine::GameObject;
using engine::Handle;

// ---------------------------------------------------------------- CalendarDate

CalendarDate CalendarDate::Today() {
  auto now = engine::Clock::Now();
  // The offset is added before the time is cut to whole days: 23:30 UTC with an offset of 28800
  // seconds is already 07:30 on the next date.
  auto local = now + seconds(engine::Clock::UtcOffsetSeconds(now));
  return CalendarDate(year_month_day(floor<days>(local)));
}

// Works on a running day count, so month and year ends carry: 2024-02-28 plus 2 days is
// 2024-03-01. Days passes negative n for the cells before the first.
CalendarDate CalendarDate::AddDays(int n) const { return CalendarDate(year_month_day(sys_days(ymd()) + days(n))); }

// Moves year and month without the day, then cuts the day to the length of the month reached:
// 2024-01-31 plus 1 month is 2024-02-29.
CalendarDate CalendarDate::AddMonths(int n) const {
  std::chrono::year_month ym =
      std::chrono::year_month(std::chrono::year{this->year}, std::chrono::month{unsigned(this->month)}) + months(n);
  unsigned last = unsigned(std::chrono::year_month_day_last(ym.year(), std::chrono::month_day_last(ym.month())).day());
  return CalendarDate(int(ym.year()), int(unsigned(ym.month())), std::min<int>(this->day, int(last)));
}

std::string CalendarDate::ToString() const {
  // Three ints of at most 11 characters, two dashes and the closing zero take 36 bytes at most, so
  // no field value is cut off.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

// Inherits the cut to the month's last day: 2024-02-29 plus 1 year is 2025-02-28.
CalendarDate CalendarDate::AddYears(int n) const { return AddMonths(12 * n); }

int CalendarDate::DayOfWeek() const { return int(weekday(sys_days(ymd())).c_encoding()); }

// ---------------------------------------------------------------- CalendarData

std::vector<CalendarDate> CalendarData::Days(CalendarDate m) {
  // The list opens on a Sunday, so column 0 of the grid matches weekday label 0. For September
  // 2024, which starts on a Sunday, d turns from 0 into 7: the list opens with 25 August and the
  // 1st lands at index 7. Seven leading days plus 31 make 38, so 42 cells hold any month.
  CalendarDate first(m.year, m.month, 1);
  int d = first.DayOfWeek();
  if (d == 0) d = 7;  // a month starting on Sunday begins in the second row
  std::vector<CalendarDate> out;
  out.reserve(42);
  for (int i = 0; i < 42; ++i) out.push_back(first.AddDays(i - d));
  return out;
}

// Each entry is the first of its month, so picking a month cell also sets the selected day to 1.
std::vector<CalendarDate> CalendarData::Months(CalendarDate y) {
  std::vector<CalendarDate> out;
  for (int i = 1; i <= 12; ++i) out.emplace_back(y.year, i, 1);
  return out;
}

// The given year stands at index 5. Pages of 12 years join without gap or overlap: 2024 lists 2019
// to 2030, 2036 lists 2031 to 2042.
std::vector<CalendarDate> CalendarData::Years(CalendarDate y) {
  std::vector<CalendarDate> out;
  for (int i = -5; i <= 6; ++i) out.push_back(y.AddYears(i));
  return out;
}

std::string CalendarData::WeekName(int i, E_DisplayType type) {
  static const char* kStandard[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* kChinese[] = {"日", "一", "二", "三", "四", "五", "六"};
  if (i < 0 || i > 6) return {};
  if (type == E_DisplayType::Standard) return kStandard[i];
  if (type == E_DisplayType::Chinese) return kChinese[i];
  return {};
}

std::string CalendarData::MonthName(int m, E_DisplayType type) {
  static const char* kStandard[] = {"Jan.", "Feb.", "Mar.",  "Apr.", "May.", "Jun.",
                                    "Jul.", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};
  static const char* kChinese[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                   "七月", "八月", "九月", "十月", "十一月", "十二月"};
  // Months count from 1 and the tables from 0, so month 9 reads index 8, "Sept.".
  if (m < 1 || m > 12) return {};
  if (type == E_DisplayType::Standard) return kStandard[m - 1];
  if (type == E_DisplayType::Chinese) return kChinese[m - 1];
  return {};
}

// ---------------------------------------------------------------- DMY

void DMY::Awake() {
  if (GameObject* t = gameObject()->FindChild("Text")) _text = t->GetComponent<engine::Text>();
}

// ---------------------------------------------------------------- Calendar

namespace {

// The copy is activated, so a template kept hidden in the scene still yields visible cells.
GameObject* Copy(GameObject* tpl, GameObject* parent) {
  GameObject* c = GameObject::Instantiate(tpl, parent);
  c->localScale = {1, 1, 1};
  c->SetActive(true);
  return c;
}

std::string YMD(const CalendarDate& d) {
  return std::to_string(d.year) + "年" + std::to_string(d.month) + "月" + std::to_string(d.day) + "日";
}

}  // namespace

// Finds the parts by path. A missing node leaves its handle or pool empty, which the refresh code
// tests for.
void Calendar::Awake() {
  GameObject* self = gameObject();
  if (GameObject* t = self->FindChild("Title/TimeButton/Text")) _timeButtonText = t->GetComponent<engine::Text>();
  _weeksPanel = self->FindChild("Container/Weeks");
  _daysPanel = self->FindChild("Container/Days");
  _monthPanel = self->FindChild("Container/Months");

  if (GameObject* weeks = _weeksPanel.get())
    if (GameObject* tpl = weeks->FindChild("WeekTemplate")) {
      // Weekday labels are written only here, so a later change of DisplayType reaches the title
      // and month names at the next Refresh, but not these.
      for (int i = 0; i < 7; ++i) {
        GameObject* c = Copy(tpl, weeks);
        if (auto* text = c->GetComponent<engine::Text>()) text->set_text(CalendarData::WeekName(i, DisplayType));
      }
      // Removed at once, so that child i of the panel is weekday i when CreateCalendar positions
      // the children right after waking the calendar.
      engine::Object::DestroyImmediate(tpl);
    }

  // The listeners hold handles instead of raw pointers: a click after the calendar or cell is
  // destroyed does nothing.
  Handle<Calendar> me(this);
  // Fills a pool with count clickable copies of the template. Creation order matters, because the
  // index in the pool decides both a cell's date and its place in the grid.
  auto makeCells = [&](GameObject* panel, const char* tplName, int count, std::vector<Handle<DMY>>& pool,
                       bool dayCell) {
    if (!panel) return;
    GameObject* tpl = panel->FindChild(tplName);
    if (!tpl) return;
    for (int i = 0; i < count; ++i) {
      GameObject* c = Copy(tpl, panel);
      DMY* cell = c->AddComponent<DMY>();
      pool.emplace_back(cell);
      Handle<DMY> ch(cell);
      if (auto* button = c->GetComponent<engine::Button>())
        button->onClick.AddListener([me, ch, dayCell] {
          if (!me || !ch) return;
          if (dayCell)
            me->DayClick(*ch);
          else
            me->MonthYearClick(*ch);
        });
    }
    engine::Object::DestroyImmediate(tpl);
  };
  makeCells(_daysPanel.get(), "DayTemplate", 42, _daysPool, true);
  // This one pool serves the month and the year view; MonthYearClick tells them apart by
  // CalendarType.
  makeCells(_monthPanel.get(), "MonthTemplate", 12, _monthYearPool, false);

  auto hook = [&](const char* path, void (Calendar::*fn)()) {
    if (GameObject* g = self->FindChild(path))
      if (auto* button = g->GetComponent<engine::Button>())
        button->onClick.AddListener([me, fn] {
          if (me) (me.get()->*fn)();
        });
  };
  hook("Title/NextButton", &Calendar::NextClick);
  hook("Title/LastButton", &Calendar::LastClick);
  hook("Title/TimeButton", &Calendar::TimeButtonClick);
  // Fills the cells but switches no panel, so the scene has to start with the panels that fit
  // CalendarType.
  Refresh();
}

void Calendar::Refresh() {
  RefreshCalendar();
  RefreshTimeButtonContent();
}

void Calendar::set_CalendarType(E_CalendarType t) {
  CalendarType = t;
  ShowContainers(t);
  Refresh();
}

// Months and years share _monthPanel, so visibility changes only on entering or leaving the day
// view.
void Calendar::ShowContainers(E_CalendarType t) {
  bool days = t == E_CalendarType::Day;
  if (auto* g = _weeksPanel.get()) g->SetActive(days);
  if (auto* g = _daysPanel.get()) g->SetActive(days);
  if (auto* g = _monthPanel.get()) g->SetActive(!days);
}

void Calendar::RefreshCalendar() {
  auto show = [](DMY* cell, const CalendarDate& d, const std::string& text, engine::Color color) {
    // Stored even when the cell has no text, because the click handlers read the date from here
    // and not from the label.
    cell->DateTime = d;
    if (auto* t = cell->_text.get()) {
      t->set_text(text);
      t->color = color;
    }
  };
  if (CalendarType == E_CalendarType::Day) {
    auto list = CalendarData::Days(m_selectDT);
    for (size_t i = 0; i < _daysPool.size() && i < list.size(); ++i)
      if (DMY* cell = _daysPool[i].get()) {
        // Days of the neighbouring months are grey but stay clickable; a click on one makes its
        // month the shown one.
        bool inMonth = list[i].month == m_selectDT.month && list[i].year == m_selectDT.year;
        show(cell, list[i], std::to_string(list[i].day),
             inMonth ? engine::Color::black() : engine::Color{0.5f, 0.5f, 0.5f, 1});
      }
  } else {
    bool months = CalendarType == E_CalendarType::Month;
    auto list = months ? CalendarData::Months(m_selectDT) : CalendarData::Years(m_selectDT);
    for (size_t i = 0; i < _monthYearPool.size() && i < list.size(); ++i)
      if (DMY* cell = _monthYearPool[i].get()) {
        // Handing the current colour back keeps the template's colour in this view, while day
        // cells are recoloured on each refresh.
        engine::Color keep = cell->_text ? cell->_text->color : engine::Color::black();
        show(cell, list[i], months ? CalendarData::MonthName(list[i].month, DisplayType) : std::to_string(list[i].year),
             keep);
      }
  }
}

std::string Calendar::titleText() const {
  const CalendarDate& d = m_selectDT;
  bool zh = DisplayType == E_DisplayType::Chinese;
  // For 2024-02-05 the views give 2024年2月5日 or 2/5/2024, 2024年2月 or 2024/2, and 2024年 or 2024.
  switch (CalendarType) {
    case E_CalendarType::Day:
      // Short date of the device's culture: month/day/year.
      return zh ? YMD(d) : std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year);
    case E_CalendarType::Month:
      return zh ? std::to_string(d.year) + "年" + std::to_string(d.month) + "月"
                : std::to_string(d.year) + "/" + std::to_string(d.month);
    case E_CalendarType::Year:
      return zh ? std::to_string(d.year) + "年" : std::to_string(d.year);
  }
  return {};
}

void Calendar::RefreshTimeButtonContent() {
  if (auto* t = _timeButtonText.get()) t->set_text(titleText());
}

// Steps by one page of the current view. The 12 years must equal the length of the Years list, or
// pages would overlap or skip years.
void Calendar::NextClick() {
  switch (CalendarType) {
    case E_CalendarType::Day:
      m_selectDT = m_selectDT.AddMonths(1);
      break;
    case E_CalendarType::Month:
      m_selectDT = m_selectDT.AddYears(1);
      break;
    case E_CalendarType::Year:
      m_selectDT = m_selectDT.AddYears(12);
      break;
  }
  Refresh();
}

// Not an exact undo of NextClick once the day was cut: 2024-03-31 goes back to 2024-02-29, and
// forward again to 2024-03-29.
void Calendar::LastClick() {
  switch (CalendarType) {
    case E_CalendarType::Day:
      m_selectDT = m_selectDT.AddMonths(-1);
      break;
    case E_CalendarType::Month:
      m_selectDT = m_selectDT.AddYears(-1);
      break;
    case E_CalendarType::Year:
      m_selectDT = m_selectDT.AddYears(-12);
      break;
  }
  Refresh();
}

// Climbs one level per click, from days to months to years, and stays at years. The selected date
// is kept; MonthYearClick leads back down.
void Calendar::TimeButtonClick() {
  if (CalendarType == E_CalendarType::Day) {
    CalendarType = E_CalendarType::Month;
    ShowContainers(CalendarType);
  } else if (CalendarType == E_CalendarType::Month) {
    CalendarType = E_CalendarType::Year;
  }
  Refresh();
}

void Calendar::DayClick(const DMY& cell) {
  Handle<Calendar> me(this);
  // Stored before the event, so listeners already find the new date in m_selectDT.
  m_selectDT = cell.DateTime;
  auto ev = m_onDayClickEvent;  // a listener may replace the event
  if (ev) ev->Invoke(m_selectDT);
  // A listener may have destroyed the calendar, so the handle is tested before any member is used
  // again.
  if (me) Refresh();
}

// Goes one level down, from years to months or from months to days. With 2024-02-29 selected, the
// cell for 2023 holds 2023-02-28; the March cell shown next holds 2023-03-01. The view changes
// before the event, so listeners see the new CalendarType.
void Calendar::MonthYearClick(const DMY& cell) {
  Handle<Calendar> me(this);
  m_selectDT = cell.DateTime;
  std::shared_ptr<CalendarDateEvent> ev;
  if (CalendarType == E_CalendarType::Month) {
    CalendarType = E_CalendarType::Day;
    ShowContainers(CalendarType);
    ev = m_onMonthClickEvent;
  } else if (CalendarType == E_CalendarType::Year) {
    CalendarType = E_CalendarType::Month;
    ev = m_onYearClickEvent;
  }
  // The local shared_ptr keeps the event alive while it runs, even if a listener replaces the
  // member.
  if (ev) ev->Invoke(m_selectDT);
  if (me) Refresh();
}

// ---------------------------------------------------------------- DatePicker

void DatePicker::Awake() {
  GameObject* self = gameObject();
  if (GameObject* t = self->FindChild("DateText")) _dateText = t->GetComponent<engine::Text>();
  if (GameObject* c = self->FindChild("Calendar")) _calendar = c->GetOrAddComponent<Calendar>();
  Handle<DatePicker> me(this);
  if (Calendar* cal = _calendar.get())
    cal->m_onDayClickEvent->AddListener(Callback<CalendarDate>([me](CalendarDate d) {
      // This call also closes the calendar, through Refresh. Month and year clicks are not
      // listened to, so they leave it open.
      if (me) me->set_DateTime(d);
    }));
  if (GameObject* pick = self->FindChild("PickButton"))
    if (auto* button = pick->GetComponent<engine::Button>())
      button->onClick.AddListener([me] {
        if (me && me->_calendar) me->_calendar->gameObject()->SetActive(true);
      });
  Refresh();
}

void DatePicker::set_DateTime(CalendarDate d) {
  _dateTime = d;
  Refresh();
}

// The calendar's current view decides how much of the date is shown; without a calendar it is the
// full date.
std::string DatePicker::fieldText() const {
  const Calendar* cal = _calendar.get();
  E_CalendarType view = cal ? cal->CalendarType : E_CalendarType::Day;
  const CalendarDate& d = _dateTime;
  switch (view) {
    case E_CalendarType::Day:
      return YMD(d);
    case E_CalendarType::Month:
      return std::to_string(d.year) + "年" + std::to_string(d.month) + "月";
    case E_CalendarType::Year:
      return cal && cal->DisplayType == E_DisplayType::Standard ? std::to_string(d.year)
                                                                : std::to_string(d.year) + "年";
  }
  return {};
}

// Each date change passes through here, so setting the date from code closes an open calendar too.
void DatePicker::Refresh() {
  if (auto* t = _dateText.get()) t->set_text(fieldText());
  if (Calendar* cal = _calendar.get()) cal->gameObject()->SetActive(false);
}

// ---------------------------------------------------------------- building one

namespace {

// Anchors and pivot are centred, so pos is the offset from the parent's centre to the node's
// centre. The sums in CreateCalendar rest on this.
GameObject* Node(const char* name, GameObject* parent, engine::Vector2 size, engine::Vector2 pos) {
  GameObject* g = GameObject::Create(name, parent);
  engine::RectTransform::Of(g)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, pos);
  return g;
}

engine::Text* Label(GameObject* parent, int size, engine::Color color) {
  // Calendar::Awake and DMY::Awake look the label up by this name.
  GameObject* g = GameObject::Create("Text", parent);
  engine::RectTransform::Of(g)->Stretch();
  auto* t = g->AddComponent<engine::Text>();
  t->fontSize = size;
  t->color = color;
  t->alignment = engine::TextAnchor::MiddleCenter;
  t->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
  // The label covers its button, so it must not catch the clicks meant for the button.
  t->raycastTarget = false;
  return t;
}

GameObject* ButtonNode(const char* name, GameObject* parent, engine::Vector2 size, engine::Vector2 pos,
                       engine::Color bg) {
  GameObject* g = Node(name, parent, size, pos);
  g->AddComponent<engine::Image>()->color = bg;
  g->AddComponent<engine::Button>();
  return g;
}

}  // namespace

// Measures are multiples of cell: the height of 8.2 is 1 for the title, 0.6 for weekdays, 6 for
// days and 0.6 left free. Cells are placed by pool index once Awake has filled the pools. With
// cell 40, day cell 8 is column 1, row 1 and lands at (-80, 60); the row needs the integer
// division before the cast to float.
Calendar* CreateCalendar(GameObject* parent, E_DisplayType display, float cell) {
  const float w = cell * 7, h = cell * 8.2f;
  GameObject* root = Node("Calendar", parent, {w, h}, {0, 0});
  root->AddComponent<engine::Image>()->color = {0.96f, 0.95f, 0.92f, 1};
  const int font = static_cast<int>(cell * 0.4f);
  const engine::Color head{0.85f, 0.55f, 0.25f, 1};

  GameObject* title = Node("Title", root, {w, cell}, {0, h / 2 - cell / 2});
  Label(ButtonNode("TimeButton", title, {w - 2 * cell, cell}, {0, 0}, head), font, engine::Color::white());
  Label(ButtonNode("LastButton", title, {cell, cell}, {-w / 2 + cell / 2, 0}, head), font, engine::Color::white())
      ->set_text("<");
  Label(ButtonNode("NextButton", title, {cell, cell}, {w / 2 - cell / 2, 0}, head), font, engine::Color::white())
      ->set_text(">");

  GameObject* container = Node("Container", root, {w, h - cell}, {0, -cell / 2});
  // The container's upper edge seen from its own centre. With cell 40 it is 144, so the weekday
  // row centres at 132 and the day panel at 144 - 24 - 120 = 0.
  const float top = (h - cell) / 2;
  GameObject* weeks = Node("Weeks", container, {w, cell * 0.6f}, {0, top - cell * 0.3f});
  GameObject* weekTpl = Node("WeekTemplate", weeks, {cell, cell * 0.6f}, {0, 0});
  auto* wt = weekTpl->AddComponent<engine::Text>();
  wt->fontSize = static_cast<int>(cell * 0.35f);
  wt->color = {0.45f, 0.30f, 0.15f, 1};
  wt->alignment = engine::TextAnchor::MiddleCenter;
  wt->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
  wt->raycastTarget = false;

  GameObject* daysPanel = Node("Days", container, {w, cell * 6}, {0, top - cell * 0.6f - cell * 3});
  GameObject* dayTpl = ButtonNode("DayTemplate", daysPanel, {cell - 2, cell - 2}, {0, 0}, {1, 1, 1, 1});
  Label(dayTpl, font, engine::Color::black());

  GameObject* monthsPanel = Node("Months", container, {w, cell * 6}, {0, top - cell * 3.3f});
  // Four rows at a pitch of 1.5 cells fill the panel's 6. With cell 40 each button is 56 high on a
  // pitch of 60, which leaves gaps of 4.
  GameObject* monthTpl = ButtonNode("MonthTemplate", monthsPanel, {w / 3 - 4, cell * 1.4f}, {0, 0}, {1, 1, 1, 1});
  Label(monthTpl, font, engine::Color::black());
  // Matches the day view in which a new Calendar starts.
  monthsPanel->SetActive(false);

  // The calendar reads its style when it makes its labels: add it inactive, then wake it up.
  root->SetActive(false);
  auto* cal = root->AddComponent<Calendar>();
  cal->DisplayType = display;
  root->SetActive(true);

  // The grid: seven columns of days, three columns of months.
  for (int i = 0; i < weeks->childCount(); ++i)
    engine::RectTransform::Of(weeks->GetChild(i))->set_anchoredPosition({-w / 2 + cell / 2 + cell * i, 0});
  for (size_t i = 0; i < cal->days().size(); ++i)
    if (DMY* c = cal->days()[i].get())
      engine::RectTransform::Of(c->gameObject())
          ->set_anchoredPosition({-w / 2 + cell / 2 + cell * float(i % 7), cell * 3 - cell / 2 - cell * float(i / 7)});
  for (size_t i = 0; i < cal->monthYears().size(); ++i)
    if (DMY* c = cal->monthYears()[i].get())
      engine::RectTransform::Of(c->gameObject())
          ->set_anchoredPosition({-w / 3 + w / 3 * float(i % 3), cell * 3 - cell * 0.75f - cell * 1.5f * float(i / 3)});
  return cal;
}

}  // namespace emberlyn
