// LogUtils for the scripts: LogUtils.Log(text, ...), LogWarning, LogError, LogInColor(text, color, ...).
#include "app/AppBindings.h"
#include "app/LogUtils.h"
#include "app/FormatArg_lua.h"
#include "binder/Binder.h"

namespace emberlyn {

// Scripts go through the argument-list forms because the variadic templates need their argument
// types at compile time, while a script's arguments are known only when it calls. lua::FormatArgs
// turns the remaining arguments into the list that Format indexes.
void RegisterLogUtilsBindings(lua::Binder& b) {
  // Placeholder {0} is the first argument after the named ones, so in LogInColor the colour is not
  // counted: {0} there is the script's third argument.
  b.Class<LogUtils>("LogUtils")
      .About("The framework's log, for scripts. Formats use `{0}`, `{1}`, ... for the arguments that follow.")
      .StaticFunction("Log", [](const std::string& s, lua::Rest r) { LogUtils::LogArgs(s, lua::FormatArgs(r)); })
      .Doc("Logs a line (`LogUtils.Log(\"hp {0}/{1}\", hp, max)`).", {"format"})
      .StaticFunction("LogWarning",
                      [](const std::string& s, lua::Rest r) { LogUtils::LogWarningArgs(s, lua::FormatArgs(r)); })
      .Doc("Logs a warning line.", {"format"})
      .StaticFunction("LogError",
                      [](const std::string& s, lua::Rest r) { LogUtils::LogErrorArgs(s, lua::FormatArgs(r)); })
      .Doc("Logs an error line (it does not count as a script error; raise one with `error` for that).", {"format"})
      .StaticFunction("LogInColor", [](const std::string& s, const engine::Color& c,
                                       lua::Rest r) { LogUtils::LogInColorArgs(s, c, lua::FormatArgs(r)); })
      .Doc("Logs a line tagged with a colour for consoles that show one.", {"format", "color"});
}

}  // namespace emberlyn
