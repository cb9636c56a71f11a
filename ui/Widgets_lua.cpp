// Script bindings of the floating texts (HUDText), the radar chart, the text gradient, the range
// meshes, the calendar and the date picker.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "lua/bind/Binder.h"
#include "ui/Calendar.h"
#include "ui/FloatingTexts.h"
#include "ui/SpecialGraphics.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {

namespace {

using engine::GameObject;


// A script value for HUDText.Add. Script numbers are doubles: a whole number stays an integer (so
// that it merges and shows as +25), any other number is a float; texts and booleans show as texts.
using ScriptValue = std::variant<std::monostate, bool, double, std::string, lua::Ref>;

HudValue ToHudValue(const ScriptValue& v) {
  return std::visit(
      [](const auto& x) -> HudValue {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, double>) {
          if (std::trunc(x) == x && x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(x);
          return static_cast<float>(x);
        } else if constexpr (std::is_same_v<X, std::string>) {
          return x;
        } else if constexpr (std::is_same_v<X, bool>) {
          return std::string(x ? "True" : "False");
        } else {
          return std::monostate{};
        }
      },
      v);
}

}  // namespace

void RegisterWidgetBindings(lua::Binder& b) {
  using engine::Color;
  using engine::Vector3;

  b.Class<HUDText>("HUDText")
      .Base<engine::Component>()
      // Gets or adds the component (the instance's Add adds a text).
      .StaticFunction("Get", &uibind::GetOrAdd<HUDText>)
      .Function("Add", [](HUDText& h, ScriptValue obj, Color c, float stay) { h.Add(ToHudValue(obj), c, stay); })
      .Property("isVisible", [](HUDText& h) { return h.isVisible(); })
      .Property("ambigiousFont", [](HUDText& h) { return h.ambigiousFont(); },
                [](HUDText& h, ScriptValue v) {
                  if (auto* s = std::get_if<std::string>(&v)) h.set_ambigiousFont(*s);
                })
      .Field("trueTypeFont", &HudTextSettings::trueTypeFont)
      .Field("fontSize", &HudTextSettings::fontSize)
      .Field("fontStyle", &HudTextSettings::fontStyle)
      .Field("applyGradient", &HudTextSettings::applyGradient)
      .Field("gradientTop", &HudTextSettings::gradientTop)
      .Field("gradienBottom", &HudTextSettings::gradienBottom)
      .Field("effectColor", &HudTextSettings::effectColor)
      .Field("offsetCurve", &FloatingHudBase::offsetCurve)
      .Field("alphaCurve", &FloatingHudBase::alphaCurve)
      .Field("scaleCurve", &FloatingHudBase::scaleCurve)
      .Field("maxTextCount", &FloatingHudBase::maxTextCount)
      .Field("hudTextDepth", &FloatingHudBase::hudTextDepth)
      .Field("spacing", &FloatingHudBase::spacing)
      .Property("count", [](HUDText& h) { return static_cast<int>(h.entries().size()); });

  // A canvas material with its tint (the chart draws with one).
  b.Class<engine::Material>("Material")
      .StaticFunction("NewUI",
                      [](std::optional<Color> tint) {
                        engine::Material* m = engine::Material::Create(engine::Shader::Find("Emberlyn/UI"));
                        if (tint) m->set_color(*tint);
                        return m;
                      })
      .Property("color", &engine::Material::color, &engine::Material::set_color);

  b.Class<AttrStarImage>("AttrStarImage")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<AttrStarImage>)
      .Function("SetMax", &AttrStarImage::SetMax)
      .Function("SetValue", &AttrStarImage::SetValue)
      .Function("UpdateDisplay", &AttrStarImage::UpdateDisplay)
      .Function("Hide", &AttrStarImage::Hide)
      .Field("Attributes", &AttrStarImage::Attributes)
      .Property("Material", [](AttrStarImage& a) { return a.Material.get(); },
                [](AttrStarImage& a, engine::Material* m) { a.Material = m; })
      .Property("NodeImage", [](AttrStarImage& a) { return a.NodeImage.get(); },
                [](AttrStarImage& a, engine::Image* i) { a.NodeImage = i; })
      .Field("MaxValue", &AttrStarImage::MaxValue)
      .Field("StartDirection", &AttrStarImage::StartDirection);

  // Colours of the gradient are 8-bit channels (0..255).
  b.Class<TextGradientColor>("TextGradientColor")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<TextGradientColor>)
      .Field("topColor", &TextGradientColor::topColor)
      .Field("bottomColor", &TextGradientColor::bottomColor);

  b.Class<RangeDrawHelper>("RangeDrawHelper")
      .StaticFunction("DrawSectorSolid", &RangeDrawHelper::DrawSectorSolid)
      .StaticFunction("DrawCircleSolid", &RangeDrawHelper::DrawCircleSolid)
      .StaticFunction("DrawRectangleSolid", &RangeDrawHelper::DrawRectangleSolid)
      .StaticFunction("CreateMesh", &RangeDrawHelper::CreateMesh);

  b.Class<CalendarDate>("CalendarDate")
      .Factory([](int y, int m, int d) { return CalendarDate(y, m, d); })
      .StaticFunction("Today", &CalendarDate::Today)
      .Field("year", &CalendarDate::year)
      .Field("month", &CalendarDate::month)
      .Field("day", &CalendarDate::day)
      .Function("DayOfWeek", &CalendarDate::DayOfWeek);
  b.Class<CalendarDateEvent>("CalendarDateEvent")
      .Function("AddListener", &CalendarDateEvent::AddListener)
      .Function("RemoveListener", &CalendarDateEvent::RemoveListener)
      .Function("RemoveAllListeners", &CalendarDateEvent::RemoveAllListeners);
  b.Enum<E_CalendarType>("E_CalendarType", {{"Day", E_CalendarType::Day},
                                            {"Month", E_CalendarType::Month},
                                            {"Year", E_CalendarType::Year}});
  b.Enum<E_DisplayType>("E_DisplayType", {{"Standard", E_DisplayType::Standard}, {"Chinese", E_DisplayType::Chinese}});
  b.Class<Calendar>("Calendar")
      .Base<engine::Component>()
      // Builds a calendar with its title, weekday labels and cells under parent.
      .StaticFunction("Create",
                      [](GameObject* parent, std::optional<E_DisplayType> display, std::optional<float> cell) {
                        return CreateCalendar(parent, display.value_or(E_DisplayType::Chinese), cell.value_or(40));
                      })
      .Property("onDayClick", [](Calendar& c) { return c.m_onDayClickEvent; },
                [](Calendar& c, std::shared_ptr<CalendarDateEvent> e) { c.m_onDayClickEvent = std::move(e); })
      .Property("onMonthClick", [](Calendar& c) { return c.m_onMonthClickEvent; },
                [](Calendar& c, std::shared_ptr<CalendarDateEvent> e) { c.m_onMonthClickEvent = std::move(e); })
      .Property("onYearClick", [](Calendar& c) { return c.m_onYearClickEvent; },
                [](Calendar& c, std::shared_ptr<CalendarDateEvent> e) { c.m_onYearClickEvent = std::move(e); })
      .Property("CalendarType", [](Calendar& c) { return c.CalendarType; }, &Calendar::set_CalendarType)
      .Field("DisplayType", &Calendar::DisplayType)
      .Property("title", &Calendar::titleText)
      .Property("selected", [](Calendar& c) { return c.m_selectDT; },
                [](Calendar& c, CalendarDate d) {
                  c.m_selectDT = d;
                  c.Refresh();
                })
      .Function("Refresh", &Calendar::Refresh);
  b.Class<DatePicker>("DatePicker")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<DatePicker>)
      .Property("DateTime", &DatePicker::DateTime, &DatePicker::set_DateTime)
      .Property("text", &DatePicker::fieldText);
}

}  // namespace emberlyn
