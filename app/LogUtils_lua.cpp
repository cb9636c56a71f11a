// LogUtils for the scripts: LogUtils.Log(text, ...), LogWarning, LogError, LogInColor(text, color, ...).
#include "app/AppBindings.h"
#include "app/LogUtils.h"
#include "app/FormatArg_lua.h"
#include "binder/Binder.h"

namespace emberlyn {

void RegisterLogUtilsBindings(lua::Binder& b) {
  b.Class<LogUtils>("LogUtils")
      .StaticFunction("Log", [](const std::string& s, lua::Rest r) { LogUtils::LogArgs(s, lua::FormatArgs(r)); })
      .StaticFunction("LogWarning",
                      [](const std::string& s, lua::Rest r) { LogUtils::LogWarningArgs(s, lua::FormatArgs(r)); })
      .StaticFunction("LogError", [](const std::string& s, lua::Rest r) { LogUtils::LogErrorArgs(s, lua::FormatArgs(r)); })
      .StaticFunction("LogInColor", [](const std::string& s, const engine::Color& c, lua::Rest r) {
        LogUtils::LogInColorArgs(s, c, lua::FormatArgs(r));
      });
}

}  // namespace emberlyn
