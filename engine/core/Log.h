#pragma once
// The engine log: three levels written through one sink. Listeners see every line (any thread may log;
// listeners are called on the logging thread, outside the log's lock).
//
// Every line remembers where it was logged: the project folder of the calling file ("net", "update",
// "engine", ...), so that a log reader can tell framework lines apart. Listeners added with
// AddLogSourceListener receive it; the text itself is never changed.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* LogTypeName(LogType t);

// Where a log call was made: the calling file. Our own small form of std::source_location, which
// clang 14 (the fuzzing build) cannot give with this standard library; __builtin_FILE() works in both.
struct LogWhere {
  const char* file = "";
  static constexpr LogWhere current(const char* f = __builtin_FILE()) noexcept { return LogWhere{f}; }
  constexpr const char* file_name() const noexcept { return file; }
};

class Debug {
 public:
  using Listener = std::function<void(LogType, const std::string&)>;
  // source: the folder of the file that logged the line (LogSourceOf), empty when unknown.
  using SourceListener = std::function<void(LogType, const std::string&, std::string_view source)>;

  using Where = LogWhere;
  static void Log(std::string_view message, Where where = Where::current());
  static void LogWarning(std::string_view message, Where where = Where::current());
  static void LogError(std::string_view message, Where where = Where::current());
  static void LogException(std::string_view message, Where where = Where::current());
  static void LogAt(LogType type, std::string_view message, Where where = Where::current());
  // A line whose origin is not framework code (a script's), or is named by the caller.
  static void LogFrom(LogType type, std::string_view message, std::string_view source);

  // Returns an id for RemoveLogListener; ids are never reused.
  static uint64_t AddLogListener(Listener listener);
  static uint64_t AddLogSourceListener(SourceListener listener);
  // Waits for calls of the listener running on other threads, so that what it captured may go
  // right after; a listener may remove itself.
  static void RemoveLogListener(uint64_t id);

  // Console echo (stdout for plain lines, stderr for warnings and errors). On by default; the
  // EMBERLYN_LOG_QUIET environment variable turns it off at start.
  static void SetConsoleOutput(bool on);
  static bool consoleOutput();
};

// The project folder a source file belongs to: the nearest folder of its path that is one of ours
// ("app", "lua", "net", "update", "containers", "serialize", "atlas", "hud", "ui", "views", "debug",
// "platform", "engine", "tools"); empty when none is.
std::string_view LogSourceOf(std::string_view file);

// "source: text" for a reader of the log; the text as it is when the source is empty or the text
// already starts with a prefix of its own ("name: " of one short lower-case word, or "[Name] ").
std::string PrefixedLogLine(std::string_view source, std::string_view text);

// Collects log lines while alive (tests).
class LogCapture {
 public:
  struct Line {
    LogType type;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;              // texts in order
  std::vector<Line> entries() const;                   // with levels
  std::vector<std::string> lines(LogType type) const;  // texts of one level
  bool Contains(std::string_view text) const;          // some line contains the text
  bool Contains(LogType type, std::string_view text) const;
  size_t Count(std::string_view text) const;  // lines containing the text
  size_t size() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<Line> lines_;
  uint64_t id_ = 0;
};

}  // namespace engine
