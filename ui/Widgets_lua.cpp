// Script bindings of the floating texts (HUDText), the radar chart, the text gradient, the range
// meshes, the calendar and the date picker.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "binder/Binder.h"
#include "ui/Calendar.h"
#include "ui/FloatingTexts.h"
#include "ui/SpecialGraphics.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

namespace {

using engine::GameObject;

// A script value for HUDText.Add. Script numbers are doubles: a whole number stays an integer (so
// that it merges and shows as +25; past 64 bits it saturates), any other number is a float; texts
// and booleans show as texts. NaN is no value to show.
using ScriptValue = std::variant<std::monostate, bool, double, std::string, lua::Ref>;

// Picks the narrowest integer kind for a whole number. The caller has ruled out NaN and fractions,
// but infinities do get here and saturate like other huge values.
HudValue WholeNumber(double d) {
  // Both limits are included: 2147483647 stays 32-bit, while 2147483648 goes on to the 64-bit
  // cases.
  if (d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max())
    return static_cast<int32_t>(d);
  // The constant is 2 to the power 63, one more than the largest int64_t, which a double cannot
  // hold exactly. Hence >=: the cast of this very value would already overflow, so 1e20 and 2^63
  // both give the maximum.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // The lower limit is exactly representable as a double and fits int64_t, so a strict comparison
  // is enough here.
  if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  // The value is now known to fit, which the cast needs: converting a double outside the target
  // range is undefined behaviour.
  return static_cast<int64_t>(d);
}

// Maps each script type to what the floating text can hold. The result's type matters as much as
// its value, since it decides whether the text is treated as a number or as plain text.
HudValue ToHudValue(const ScriptValue& v) {
  return std::visit(
      [](const auto& x) -> HudValue {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, double>) {
          // NaN has to be caught first: it compares unequal to itself, so the test below would
          // pass it on as a float. The error is thrown before HUDText::Add is called, so no text
          // is added.
          if (std::isnan(x)) throw lua::Error("HUDText.Add: argument 1 is NaN");
          // 25.0 equals its truncation and becomes the integer 25; 2.5 does not and becomes a
          // float. Very large doubles have no fraction left, so they take the integer path and
          // saturate there if needed.
          return std::trunc(x) == x ? WholeNumber(x) : HudValue(static_cast<float>(x));
        } else if constexpr (std::is_same_v<X, std::string>) {
          return x;
        } else if constexpr (std::is_same_v<X, bool>) {
          // Built as a string on purpose: a bare bool could convert to a number and show as a
          // signed amount.
          return std::string(x ? "True" : "False");
        } else {
          // What remains is no value or a script reference such as a table or function; both
          // become the empty value instead of raising an error.
          return std::monostate{};
        }
      },
      v);
}

using Year = lua::Bounded<int, 1, 9999>;
using Month = lua::Bounded<int, 1, 12>;
using Day = lua::Bounded<int, 1, 31>;

// The date itself, or a script error naming where an impossible one (2024-02-31) was handed over.
CalendarDate CheckedDate(const CalendarDate& d, const char* where) {
  // Bounded fields alone cannot catch this: 2024, 2 and 31 are each in range, yet the date does
  // not exist. The prefix in where tells the script author which call or property refused it.
  if (!d.IsValid()) throw lua::Error(std::string(where) + ": no such date " + d.ToString());
  return d;
}

}  // namespace

// Plain settings are bound as fields, which scripts read and write directly. Where a write needs a
// check, a conversion or a follow-up such as a redraw, the binding is a property or a lambda
// instead, so a new member with such a rule should not be added as a Field. Component getters go
// through GetOrAdd, which makes repeated calls on one object return the same component.
void RegisterWidgetBindings(lua::Binder& b) {
  using engine::Color;
  using engine::Vector3;

  // Add converts the script value through ToHudValue before the component sees it, so a refused
  // value leaves the texts as they were. The settings are bound through pointers to members of
  // HudTextSettings and FloatingHudBase, so HUDText has to keep both as bases. The misspelt names
  // ambigiousFont and gradienBottom are the names scripts use; correcting them here would break
  // those scripts.
  b.Class<HUDText>("HUDText")
      .About(
          "Floating texts on a canvas object (damage, healing and gain numbers, short notices): each added value pops "
          "up, waits, then rises and fades. Numbers of one sign added within a second merge into one text (+25 and +10 "
          "show +35); at most `maxTextCount` texts live at once. Times are real seconds, unaffected by pausing.")
      .Base<engine::Component>()
      // Gets or adds the component (the instance's Add adds a text).
      .StaticFunction("Get", &uibind::GetOrAdd<HUDText>)
      .Doc("The floating-text component on the object, added when missing; nil for a nil object.", {"go"})
      .Function("Add", [](HUDText& h, ScriptValue obj, Color c, float stay) { h.Add(ToHudValue(obj), c, stay); })
      .Doc(
          "Shows `value` in `color`, waiting `stay` seconds before it rises and fades: a number shows rounded to a "
          "whole and signed (+25, -10; 0 shows nothing), a text as it is, a boolean as True or False. Nothing is added "
          "while the component is off; a NaN number is a script error.",
          {"value", "color", "stay"})
      .Property("isVisible", [](HUDText& h) { return h.isVisible(); })
      .Doc("True while at least one text is showing.")
      .Property(
          "ambigiousFont", [](HUDText& h) { return h.ambigiousFont(); },
          [](HUDText& h, ScriptValue v) {
            // A write of something other than a string is dropped without an error, and the font
            // stays as it was. The setter takes the broad ScriptValue type so that such a write
            // reaches this test at all.
            if (auto* s = std::get_if<std::string>(&v)) h.set_ambigiousFont(*s);
          })
      .Doc("The font family of new texts, like `trueTypeFont`; a write is kept only when it names an installed font.")
      .Field("trueTypeFont", &HudTextSettings::trueTypeFont)
      .Doc("The font family of new texts; empty uses the default UI font.")
      .Field("fontSize", &HudTextSettings::fontSize)
      .Doc("The font size of new texts in pixels (default 20).")
      .Field("fontStyle", &HudTextSettings::fontStyle)
      .Doc("The style of new texts: 0 normal, 1 bold, 2 italic, 3 bold and italic.")
      .Field("applyGradient", &HudTextSettings::applyGradient)
      .Doc(
          "Whether new texts get a vertical two-colour gradient from `gradientTop` to `gradienBottom` (default false).")
      .Field("gradientTop", &HudTextSettings::gradientTop)
      .Doc("The top colour of the gradient (default white).")
      .Field("gradienBottom", &HudTextSettings::gradienBottom)
      .Doc("The bottom colour of the gradient (default 0.7, 0.7, 0.7).")
      .Field("effectColor", &HudTextSettings::effectColor)
      .Doc("An outline colour kept for the scripts; it is not drawn.")
      .Field("offsetCurve", &FloatingHudBase::offsetCurve)
      .Doc(
          "The upward offset in pixels over the seconds since the text started to move (default 0 rising to 40 at 3 "
          "s).")
      .Field("alphaCurve", &FloatingHudBase::alphaCurve)
      .Doc("Opacity over the seconds since the text started to move (default 1 until 1 s, then fading to 0 at 3 s).")
      .Field("scaleCurve", &FloatingHudBase::scaleCurve)
      .Doc("The scale over the seconds since the text was added (default 0 growing to 1 at 0.25 s).")
      .Field("maxTextCount", &FloatingHudBase::maxTextCount)
      .Doc("The most texts shown at once; the oldest go first (default 5).")
      .Field("hudTextDepth", &FloatingHudBase::hudTextDepth)
      .Doc("A depth kept for the scripts; it is not used for drawing.")
      .Field("spacing", &FloatingHudBase::spacing)
      .Doc("Extra height in pixels per place in the list of live texts (default 0).")
      .Property("count", [](HUDText& h) { return static_cast<int>(h.entries().size()); })
      .Doc("The number of texts showing now.");

  // A canvas material with its tint (the chart draws with one).
  b.Class<engine::Material>("Material")
      .About("A material for drawing; `Material.NewUI` makes one for canvas shapes such as `AttrStarImage`.")
      .StaticFunction("NewUI",
                      [](std::optional<Color> tint) {
                        // The shader is looked up by name at run time, so this string has to match
                        // the name the shader is registered under.
                        engine::Material* m = engine::Material::Create(engine::Shader::Find("Emberlyn/UI"));
                        // Without a tint the colour is not written at all; the white default named
                        // in the Doc is whatever a new material starts with. A tint that is given
                        // replaces it.
                        if (tint) m->set_color(*tint);
                        return m;
                      })
      .Doc("Makes a canvas material, tinted with `tint` when given (default white).", {"tint"})
      .Property("color", &engine::Material::color, &engine::Material::set_color)
      .Doc("The material's tint colour.");

  // The spoke limit is kept at both entrances: SetMax takes a number bounded by kMaxSpokes, and
  // the Attributes setter counts its array. A change to kMaxSpokes reaches both checks, but the 64
  // in the Doc texts has to be edited by hand. Reading Attributes returns a copy, so changing an
  // element of the array a script got does not change the chart; it calls SetValue or assigns the
  // whole array back. Material and NodeImage are read through their holders' get().
  b.Class<AttrStarImage>("AttrStarImage")
      .About(
          "A radar (star) chart on a canvas element: one spoke per attribute, each as long as its value over "
          "`MaxValue` times the element's width, filled as a polygon, with an optional marker image at each spoke's "
          "tip.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<AttrStarImage>)
      .Doc("The chart on the object, added when missing; nil for a nil object.", {"go"})
      .Function("SetMax", [](AttrStarImage& a, lua::Bounded<int, 0, AttrStarImage::kMaxSpokes> n) { a.SetMax(n); })
      .Doc("Sets the number of spokes (0 to 64), all with value 0, and makes marker copies of `NodeImage` as needed.",
           {"count"})
      .Function("SetValue", &AttrStarImage::SetValue)
      .Doc(
          "Sets the value of spoke `index` (0-based); an index out of range is ignored. Call `UpdateDisplay` to "
          "redraw.",
          {"index", "value"})
      .Function("UpdateDisplay", &AttrStarImage::UpdateDisplay)
      .Doc("Redraws the polygon and moves the markers from the current values.")
      .Function("Hide", &AttrStarImage::Hide)
      .Doc("Clears the drawn polygon (also done when the chart is turned off).")
      .Property(
          "Attributes", [](AttrStarImage& a) { return a.Attributes; },
          [](AttrStarImage& a, std::vector<int> v) {
            // Exactly kMaxSpokes values are accepted, as is an empty array. The check comes before
            // the assignment, so a refused array leaves the old values in place.
            if (v.size() > static_cast<size_t>(AttrStarImage::kMaxSpokes))
              throw lua::Error("AttrStarImage.Attributes: at most " + std::to_string(AttrStarImage::kMaxSpokes) +
                               " values, got " + std::to_string(v.size()));
            // Replaces the values and nothing else: neither SetMax nor UpdateDisplay runs here, so
            // the polygon on screen stays until the script asks for a redraw.
            a.Attributes = std::move(v);
          })
      .Doc("The spoke values, as an array of integers (at most 64; more is a script error).")
      .Property(
          "Material", [](AttrStarImage& a) { return a.Material.get(); },
          [](AttrStarImage& a, engine::Material* m) { a.Material = m; })
      .Doc("The material the polygon is drawn with (see `Material.NewUI`).")
      .Property(
          "NodeImage", [](AttrStarImage& a) { return a.NodeImage.get(); },
          [](AttrStarImage& a, engine::Image* i) { a.NodeImage = i; })
      .Doc("The image copied as the marker at each spoke's tip, or nil for none.")
      .Field("MaxValue", &AttrStarImage::MaxValue)
      .Doc("The value that reaches the full radius (default 100); 0 or less puts every point at the centre.")
      .Field("StartDirection", &AttrStarImage::StartDirection)
      .Doc(
          "The direction of the first spoke (default straight up, 0, 1, 0); the others follow clockwise at equal "
          "angles.");

  // Colours of the gradient are 8-bit channels (0..255).
  b.Class<TextGradientColor>("TextGradientColor")
      .About(
          "A vertical two-colour gradient on the text of its object: the top of each character takes `topColor`, the "
          "bottom `bottomColor`, alpha included.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<TextGradientColor>)
      .Doc("The gradient on the object, added when missing; nil for a nil object.", {"go"})
      .Field("topColor", &TextGradientColor::topColor)
      .Doc("The colour at the top of the characters (`Color32`, channels 0 to 255).")
      .Field("bottomColor", &TextGradientColor::bottomColor)
      .Doc("The colour at the bottom of the characters (`Color32`, channels 0 to 255).");

  // Has static functions and no factory or base, so scripts call it through the class and hold no
  // instance of it. The shape lands on the object passed as meshObject, which is also the return
  // value, so a script can keep one object and draw on it again. A sector is centred on the
  // facing: an angle of 60 reaches 30 degrees to either side.
  b.Class<RangeDrawHelper>("RangeDrawHelper")
      .About(
          "Flat filled shapes in the world for showing skill ranges: a sector, a circle or a rectangle, built as a "
          "mesh on a given object (which gets a mesh filter and renderer when missing). Angles are degrees; directions "
          "follow the facing of the object `t` about the vertical axis.")
      .StaticFunction("DrawSectorSolid", &RangeDrawHelper::DrawSectorSolid)
      .Doc(
          "Draws a filled sector of `angle` degrees, centred on `t`'s facing, of `radius` around `center` on "
          "`meshObject`, and returns it.",
          {"t", "center", "angle", "radius", "meshObject"})
      .StaticFunction("DrawCircleSolid", &RangeDrawHelper::DrawCircleSolid)
      .Doc("Draws a filled circle of `radius` around `center` on `meshObject` and returns it.",
           {"t", "center", "radius", "meshObject"})
      .StaticFunction("DrawRectangleSolid", &RangeDrawHelper::DrawRectangleSolid)
      .Doc(
          "Draws a filled rectangle that starts at `bottomMiddle` and reaches `length` forward along `t`'s facing, "
          "`width` wide, on `meshObject`, and returns it.",
          {"t", "bottomMiddle", "length", "width", "meshObject"})
      .StaticFunction("CreateMesh", &RangeDrawHelper::CreateMesh)
      .Doc(
          "Builds a fan mesh from `points` (the first is the centre) on `meshObject` and returns that object; nil for "
          "a nil object.",
          {"points", "meshObject"});

  // Dates from scripts are checked where they are made and where a widget takes them: a field
  // stays within its own range (a date may pass through Jan 31 -> Feb 31 -> Feb 28 while a script
  // sets its fields one by one), a whole date must exist.
  b.Class<CalendarDate>("CalendarDate")
      .About(
          "A calendar date (local, without a time of day): years 1 to 9999, months 1 to 12, days 1 to 31. A date that "
          "does not exist (2024-02-31) is refused where it is made or handed to a widget.")
      .Factory([](Year y, Month m, Day d) { return CheckedDate(CalendarDate(y, m, d), "CalendarDate.New"); })
      .Doc("Makes a date; a date that does not exist is a script error.", {"year", "month", "day"})
      .StaticFunction("Today", &CalendarDate::Today)
      .Doc("Today's local date.")
      .Property(
          "year", [](CalendarDate& d) { return d.year; }, [](CalendarDate& d, Year v) { d.year = v; })
      .Doc("The year, 1 to 9999.")
      .Property(
          "month", [](CalendarDate& d) { return d.month; }, [](CalendarDate& d, Month v) { d.month = v; })
      .Doc("The month, 1 to 12.")
      .Property(
          "day", [](CalendarDate& d) { return d.day; }, [](CalendarDate& d, Day v) { d.day = v; })
      .Doc("The day of the month, 1 to 31.")
      .Function("DayOfWeek", &CalendarDate::DayOfWeek)
      .Doc("The day of the week: 0 Sunday to 6 Saturday.");
  // No factory is bound, so scripts get an event from a calendar's properties. Those hand out the
  // shared pointer itself, which means a listener added to calendar.onDayClick lands in the event
  // the calendar holds. Assigning one event to two calendars makes them share its listeners.
  // Removal goes by function value, so a script has to keep the function it added; writing the
  // same function text again makes a different value.
  b.Class<CalendarDateEvent>("CalendarDateEvent")
      .About("A list of functions called with a date, such as the calendar's day, month and year clicks.")
      .Function("AddListener", &CalendarDateEvent::AddListener)
      .Doc("Adds `fn(date)`, called with the `CalendarDate` clicked.", {"fn"})
      .Function("RemoveListener", &CalendarDateEvent::RemoveListener)
      .Doc("Removes a function added before (the same function value).", {"fn"})
      .Function("RemoveAllListeners", &CalendarDateEvent::RemoveAllListeners)
      .Doc("Removes every function.");
  // The Calendar.CalendarType setter accepts integers from 0 to 2 and casts them to this enum. A
  // new view therefore needs its entry here and a higher bound there, or scripts cannot select it.
  b.Enum<E_CalendarType>(
      "E_CalendarType",
      {{"Day", E_CalendarType::Day}, {"Month", E_CalendarType::Month}, {"Year", E_CalendarType::Year}});
  // The description is attached by name, so this string has to repeat the one given to Enum above.
  b.About(
      "E_CalendarType",
      "The view a `Calendar` shows: Day the days of a month, Month the months of a year, Year a span of twelve years.");
  // These values are also reached by cast, from integers bounded to 0 and 1 in two places: the
  // display argument of Calendar.Create and the DisplayType setter. Both bounds have to grow with
  // the enum.
  b.Enum<E_DisplayType>("E_DisplayType", {{"Standard", E_DisplayType::Standard}, {"Chinese", E_DisplayType::Chinese}});
  b.About("E_DisplayType",
          "The labels of a `Calendar`: Standard uses English names (\"Sunday\", \"Jan.\") and month/day/year dates, "
          "Chinese uses Chinese weekday and month names and dates such as \"2024年5月3日\".");
  // The setters differ in what they trigger. CalendarType goes through set_CalendarType and
  // selected calls Refresh, while DisplayType just stores the new value, so a script that changes
  // the labels calls Refresh afterwards. The three event properties exchange shared pointers;
  // assigning one replaces the whole event together with its listeners, whereas AddListener on the
  // value read keeps those already there.
  b.Class<Calendar>("Calendar")
      .About(
          "A canvas calendar with three views: the days around a month, the twelve months of a year, and a span of "
          "twelve years. Its arrow buttons page the view; clicking a year opens its months and clicking a month opens "
          "its days.")
      .Base<engine::Component>()
      // Builds a calendar with its title, weekday labels and cells under parent.
      .StaticFunction("Create",
                      [](GameObject* parent, std::optional<lua::Bounded<int, 0, 1>> display,
                         std::optional<lua::Bounded<float, 4, 512>> cell) {
                        // Tests whether the argument was given, not its value, so an explicit 0
                        // selects Standard and is not mistaken for a missing argument.
                        const auto type = display ? static_cast<E_DisplayType>(display->value) : E_DisplayType::Chinese;
                        // The 4 to 512 bound applies to a size the script passes; the 40 pixel
                        // default is set here and repeated in the Doc text.
                        return CreateCalendar(parent, type, cell ? cell->value : 40.0f);
                      })
      .Doc(
          "Builds a calendar (title buttons, weekday row and cells) under `parent` and returns it; `displayType` 0 "
          "standard or 1 Chinese (default 1), `cellSize` the size of a cell in pixels, 4 to 512 (default 40).",
          {"parent", "displayType", "cellSize"})
      .Property(
          "onDayClick", [](Calendar& c) { return c.m_onDayClickEvent; },
          [](Calendar& c, std::shared_ptr<CalendarDateEvent> e) { c.m_onDayClickEvent = std::move(e); })
      .Doc("The `CalendarDateEvent` raised with the date when a day is clicked.")
      .Property(
          "onMonthClick", [](Calendar& c) { return c.m_onMonthClickEvent; },
          [](Calendar& c, std::shared_ptr<CalendarDateEvent> e) { c.m_onMonthClickEvent = std::move(e); })
      .Doc("The `CalendarDateEvent` raised with the date when a month is clicked (the view then shows its days).")
      .Property(
          "onYearClick", [](Calendar& c) { return c.m_onYearClickEvent; },
          [](Calendar& c, std::shared_ptr<CalendarDateEvent> e) { c.m_onYearClickEvent = std::move(e); })
      .Doc("The `CalendarDateEvent` raised with the date when a year is clicked (the view then shows its months).")
      .Property(
          "CalendarType", [](Calendar& c) { return c.CalendarType; },
          [](Calendar& c, lua::Bounded<int, 0, 2> t) { c.set_CalendarType(static_cast<E_CalendarType>(t.value)); })
      .Doc("The view shown, an `E_CalendarType` value: 0 days, 1 months, 2 years.")
      .Property(
          "DisplayType", [](Calendar& c) { return c.DisplayType; },
          [](Calendar& c, lua::Bounded<int, 0, 1> t) { c.DisplayType = static_cast<E_DisplayType>(t.value); })
      .Doc("The labels, an `E_DisplayType` value: 0 standard, 1 Chinese.")
      .Property("title", &Calendar::titleText)
      .Doc("The title text of the current view (for example \"2024年5月\" in the Chinese month view).")
      .Property(
          "selected", [](Calendar& c) { return c.m_selectDT; },
          [](Calendar& c, CalendarDate d) {
            // Checked before it is stored, so a refused date leaves the old selection and the
            // drawn view alone. The getter returns a copy: a script changes the fields of that
            // copy, passing through Feb 31 if need be, and then assigns it back, and this is where
            // the finished date is tested.
            c.m_selectDT = CheckedDate(d, "Calendar.selected");
            // The selection is a plain member, so storing it redraws nothing by itself.
            c.Refresh();
          })
      .Doc("The selected date; setting it redraws the calendar, and a date that does not exist is a script error.")
      .Function("Refresh", &Calendar::Refresh)
      .Doc("Redraws the view for the selected date.");
  // Takes a date under the same rule as Calendar.selected: CheckedDate runs before set_DateTime,
  // so an impossible date raises the error and the picker keeps its date and text. The text
  // property has a getter but no setter; scripts change what the field shows by writing DateTime.
  b.Class<DatePicker>("DatePicker")
      .About(
          "A date field made of a text, a pick button and a calendar (children named \"DateText\", \"PickButton\" and "
          "\"Calendar\"): the button opens the calendar and picking a day sets the date and closes it.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<DatePicker>)
      .Doc("The picker on the object, added when missing; nil for a nil object.", {"go"})
      .Property("DateTime", &DatePicker::DateTime,
                [](DatePicker& p, CalendarDate d) { p.set_DateTime(CheckedDate(d, "DatePicker.DateTime")); })
      .Doc(
          "The picked date (default today); setting it updates the field, and a date that does not exist is a script "
          "error.")
      .Property("text", &DatePicker::fieldText)
      .Doc("The text the field shows for the date.");
}

}  // namespace emberlyn
