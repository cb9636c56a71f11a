// Where a log line comes from: the folder of the calling file reaches source listeners, while the text
// (what plain listeners and LogCapture see) stays as it was logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"

using engine::Debug;
using engine::LogType;

namespace {

struct Seen {
  LogType type;
  std::string text;
  std::string source;
};

// Collects lines with their sources while alive.
class SourceCapture {
 public:
  SourceCapture() {
    id_ = Debug::AddLogSourceListener([this](LogType t, const std::string& text, std::string_view source) {
      seen.push_back({t, text, std::string(source)});
    });
  }
  ~SourceCapture() { Debug::RemoveLogListener(id_); }
  std::vector<Seen> seen;

 private:
  uint64_t id_ = 0;
};

class LogSource : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = Debug::consoleOutput();
    Debug::SetConsoleOutput(false);
  }
  void TearDown() override { Debug::SetConsoleOutput(console_); }
  bool console_ = true;
};

}  // namespace

TEST_F(LogSource, FolderOfTheCallingFile) {
  struct Case {
    const char* file;
    const char* source;
  } cases[] = {
      {"/src/emberlyn/net/GameNetClient.cpp", "net"},
      {"/src/emberlyn/engine/core/Log.cpp", "engine"},  // nearest of our folders wins
      {"/src/emberlyn/binder/Binder.h", "lua"},         // the binder speaks for the script host
      {"/src/emberlyn/resources/Assets.cpp", "resources"},
      {"/home/app/emberlyn/update/ResUpdate.cpp", "update"},  // a parent folder named like ours is not read
      {"C:\\src\\emberlyn\\hud\\HUDMgr.cpp", "hud"},
      {"containers/Bundle.cpp", "containers"},
      {"tools/Player.cpp", "tools"},
      {"/home/app/emberlyn/tests/support/Child.cpp", ""},  // stops at a top folder without framework code
      {"/home/app/emberlyn/demo/x.cpp", ""},
      {"/src/emberlyn/network/Thing.cpp", ""},  // whole folder names only
      {"Player.cpp", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.source, engine::LogSourceOf(c.file)) << c.file;
}

TEST_F(LogSource, ListenersGetTheCallersFolderAndTheUnchangedText) {
  engine::LogCapture plain;
  SourceCapture withSource;
  Debug::Log("plain line");
  Debug::LogWarning("a warning");
  Debug::LogError("net: already prefixed");
  Debug::LogFrom(LogType::Error, "from a script", "");

  // This file lives in tests/engine/, so its lines count as the engine's.
  std::vector<std::string> texts = {"plain line", "a warning", "net: already prefixed", "from a script"};
  EXPECT_EQ(texts, plain.lines());
  ASSERT_EQ(4u, withSource.seen.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], withSource.seen[i].text);
  EXPECT_EQ("engine", withSource.seen[0].source);
  EXPECT_EQ(LogType::Warning, withSource.seen[1].type);
  EXPECT_EQ("engine", withSource.seen[1].source);
  EXPECT_EQ(LogType::Error, withSource.seen[2].type);
  EXPECT_EQ("", withSource.seen[3].source);
}

TEST_F(LogSource, PrefixedLineIsNotPrefixedTwice) {
  struct Case {
    const char* source;
    const char* text;
    const char* line;
  } cases[] = {
      {"net", "Net error:0-timeout", "net: Net error:0-timeout"},
      {"update", "LogUtils: format error", "update: LogUtils: format error"},  // a class name is no prefix
      {"tools", "lua: hello", "lua: hello"},
      {"net", "net: twice?", "net: twice?"},
      {"update", "[BootScreen] 正在获取版本信息...", "[BootScreen] 正在获取版本信息..."},
      {"lua", "[profiler] tick 3", "[profiler] tick 3"},
      {"net", "[] empty brackets", "net: [] empty brackets"},
      {"net", "12: a number", "net: 12: a number"},
      {"lua", "Main.lua:12: attempt to call a nil value", "lua: Main.lua:12: attempt to call a nil value"},
      {"app", "", "app: "},
      {"", "no source", "no source"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, engine::PrefixedLogLine(c.source, c.text)) << c.text;
}
