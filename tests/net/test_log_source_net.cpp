// Formatted logging tells the line as coming from its caller's folder (here net/'s tests), not from
// app/ where the formatting lives; the script forms carry no framework source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LogUtils.h"
#include "engine/core/Log.h"

using emberlyn::LogUtils;
using engine::Debug;
using engine::LogType;

TEST(LogUtilsSource, FormattedLinesCarryTheCallersFolder) {
  bool console = Debug::consoleOutput();
  Debug::SetConsoleOutput(false);
  std::vector<std::pair<std::string, std::string>> seen;  // text, source
  uint64_t id = Debug::AddLogSourceListener(
      [&](LogType, const std::string& text, std::string_view source) { seen.emplace_back(text, std::string(source)); });
  std::string owned = "owned {0}";
  LogUtils::Log("{0} of {1}", 3, 4);
  LogUtils::LogWarning(owned, "text");
  LogUtils::LogError(std::string_view("view {0}"), 1.5);
  LogUtils::LogInColor("red", engine::Color(1, 0, 0, 1));
  LogUtils::Log("bad {1}", 1);  // the format error line keeps the caller's folder too
  LogUtils::LogArgs("script {0}", {7});
  LogUtils::LogErrorArgs("script error", {});
  Debug::RemoveLogListener(id);
  Debug::SetConsoleOutput(console);

  std::vector<std::pair<std::string, std::string>> want = {
      {"3 of 4", "net"},
      {"owned text", "net"},
      {"view 1.5", "net"},
      {"<color=#ff0000ff>red</color>", "net"},
      {"LogUtils: format error (placeholder {1} has no argument (1 given)) in: bad {1}", "net"},
      {"script 7", ""},
      {"script error", ""},
  };
  EXPECT_EQ(want, seen);
}
