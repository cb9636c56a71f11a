#pragma once
// The engine log: three levels written through one sink. Listeners see every line (any thread may log;
// listeners are called on the logging thread, outside the log's lock).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* LogTypeName(LogType t);

class Debug {
 public:
  using Listener = std::function<void(LogType, const std::string&)>;

  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  static void LogException(std::string_view message);
  static void LogAt(LogType type, std::string_view message);

  // Returns an id for RemoveLogListener; ids are never reused.
  static uint64_t AddLogListener(Listener listener);
  // Waits for calls of the listener running on other threads, so that what it captured may go
  // right after; a listener may remove itself.
  static void RemoveLogListener(uint64_t id);

  // Console echo (stdout for plain lines, stderr for warnings and errors). On by default; the
  // EMBERLYN_LOG_QUIET environment variable turns it off at start.
  static void SetConsoleOutput(bool on);
  static bool consoleOutput();
};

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

  std::vector<std::string> lines() const;               // texts in order
  std::vector<Line> entries() const;                    // with levels
  std::vector<std::string> lines(LogType type) const;   // texts of one level
  bool Contains(std::string_view text) const;           // some line contains the text
  bool Contains(LogType type, std::string_view text) const;
  size_t Count(std::string_view text) const;            // lines containing the text
  size_t size() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<Line> lines_;
  uint64_t id_ = 0;
};

}  // namespace engine
