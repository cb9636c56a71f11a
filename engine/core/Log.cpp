/*
 * Carries a log line from the calling code to the console and to the registered listeners. The
 * level calls go through LogAt, which works out a source folder from the calling file's path, and
 * end in LogFrom, which prints the line and then calls the listeners. One LogState holds the
 * listener list; its mutex also guards each entry's call count and removed flag, through which
 * LogFrom and RemoveLogListener agree on whether a call may still start. LogCapture is itself a
 * listener and stores its lines under a mutex of its own.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace {
// A listener with the number of calls running in it: removal waits for them, so that whatever the
// listener captured may be freed as soon as RemoveLogListener returns.
struct ListenerEntry {
  explicit ListenerEntry(Debug::SourceListener f) : fn(std::move(f)) {}
  Debug::SourceListener fn;
  int inFlight = 0;  // guarded by LogState::mu
  // Set and read under the same mutex; it keeps a thread that copied the listener list before the
  // erase from starting a new call.
  bool removed = false;
};
// Listeners this thread is inside now (a listener may remove itself or another one it runs in).
thread_local std::vector<const ListenerEntry*> tInside;

struct LogState {
  std::mutex mu;
  std::condition_variable idle;
  std::vector<std::pair<uint64_t, std::shared_ptr<ListenerEntry>>> listeners;
  // Ids start at 1, so the 0 a LogCapture holds before it registers matches no listener.
  uint64_t nextId = 1;
  // The variable is read once, when State() first runs; being set to any value, even an empty one,
  // turns the echo off.
  std::atomic<bool> console{std::getenv("EMBERLYN_LOG_QUIET") == nullptr};
};
LogState& State() {
  static LogState* s = new LogState();  // outlives static destructors of other units
  return *s;
}
}  // namespace

const char* LogTypeName(LogType t) {
  switch (t) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Log";
    case LogType::Exception:
      return "Exception";
  }
  return "Log";
}

// Compares whole folder names and leaves out the file name itself: a bare "net.cpp" has no
// separator and gives an empty result.
std::string_view LogSourceOf(std::string_view file) {
  static constexpr std::string_view kFolders[] = {"app",        "lua",       "net",      "resources", "update",
                                                  "containers", "serialize", "atlas",    "hud",       "ui",
                                                  "views",      "debug",     "platform", "engine",    "tools"};
  // Walk the folders of the path from the file upwards: engine/core/Log.cpp is "engine".
  size_t end = file.find_last_of("/\\");
  while (end != std::string_view::npos && end > 0) {
    // For engine/core/Log.cpp, end is first 11 and start 6, so "core" is compared and not found;
    // then end is 6, no separator is left, and from 0 gives "engine".
    size_t start = file.find_last_of("/\\", end - 1);
    size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view folder = file.substr(from, end - from);
    // Returns the table's own entry, not the slice of the path, so the result stays valid after
    // the caller's path string is gone.
    for (std::string_view f : kFolders)
      if (folder == f) return f;
    // The binder's lines are the script host's: what a script did wrong through a binding.
    if (folder == "binder") return "lua";
    // Top folders of ours that hold no framework code: the checkout's own parents are not looked at.
    if (folder == "tests" || folder == "bench" || folder == "fuzz" || folder == "demo") break;
    if (start == std::string_view::npos) break;
    end = start;
  }
  return {};
}

namespace {
bool HasOwnPrefix(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    return close != std::string_view::npos && close > 1 && close < 32 && close + 1 < text.size() &&
           text[close + 1] == ' ';
  }
  size_t i = 0;
  while (i < text.size() && i <= 16 &&
         ((text[i] >= 'a' && text[i] <= 'z') || (i > 0 && ((text[i] >= '0' && text[i] <= '9') || text[i] == '_'))))
    ++i;
  return i > 0 && i + 1 < text.size() && text[i] == ':' && text[i + 1] == ' ';
}
}  // namespace

std::string PrefixedLogLine(std::string_view source, std::string_view text) {
  if (source.empty() || HasOwnPrefix(text)) return std::string(text);
  std::string out;
  out.reserve(source.size() + 2 + text.size());
  out.append(source).append(": ").append(text);
  return out;
}

void Debug::LogAt(LogType type, std::string_view message, Where where) {
  LogFrom(type, message, LogSourceOf(where.file_name()));
}

void Debug::LogFrom(LogType type, std::string_view message, std::string_view source) {
  LogState& s = State();
  // The view need not end in a null character, which the %s below relies on, and listeners take a
  // std::string.
  std::string text(message);
  if (s.console.load(std::memory_order_relaxed)) {
    FILE* out = type == LogType::Log ? stdout : stderr;
    const char* prefix = type == LogType::Log ? "" : (type == LogType::Warning ? "[warning] " : "[error] ");
    std::fprintf(out, "%s%s\n", prefix, text.c_str());
  }
  std::vector<std::shared_ptr<ListenerEntry>> copy;
  {
    std::lock_guard<std::mutex> g(s.mu);
    if (s.listeners.empty()) return;
    copy.reserve(s.listeners.size());
    // The shared pointers keep an entry alive while it is called without the lock, even if it is
    // erased from the list meanwhile. A listener added during these calls is not in the copy and
    // sees later lines only.
    for (auto& [id, l] : s.listeners) copy.push_back(l);
  }
  for (auto& l : copy) {
    {
      std::lock_guard<std::mutex> g(s.mu);
      if (l->removed) continue;
      // Counted under the same lock that checked the removed flag: a removal on another thread
      // either finds this call in the count or has set the flag in time for the entry to be
      // skipped.
      ++l->inFlight;
    }
    tInside.push_back(l.get());
    try {
      l->fn(type, text, source);
    } catch (...) {
      // A failing listener must not take the logging caller down.
    }
    tInside.pop_back();
    std::lock_guard<std::mutex> g(s.mu);
    if (--l->inFlight == 0 && l->removed) s.idle.notify_all();
  }
}

// The four level calls must pass where on. Left out, LogAt's default argument would be evaluated
// here and name this file instead of the caller's.
void Debug::Log(std::string_view message, Where where) { LogAt(LogType::Log, message, where); }
void Debug::LogWarning(std::string_view message, Where where) { LogAt(LogType::Warning, message, where); }
void Debug::LogError(std::string_view message, Where where) { LogAt(LogType::Error, message, where); }
void Debug::LogException(std::string_view message, Where where) { LogAt(LogType::Exception, message, where); }

// Wraps the listener in one that drops the source, so both kinds share one list and one sequence
// of ids, and RemoveLogListener serves both.
uint64_t Debug::AddLogListener(Listener listener) {
  return AddLogSourceListener(
      [fn = std::move(listener)](LogType type, const std::string& text, std::string_view) { fn(type, text); });
}

uint64_t Debug::AddLogSourceListener(SourceListener listener) {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.mu);
  uint64_t id = s.nextId++;
  s.listeners.emplace_back(id, std::make_shared<ListenerEntry>(std::move(listener)));
  return id;
}

void Debug::RemoveLogListener(uint64_t id) {
  LogState& s = State();
  std::unique_lock<std::mutex> g(s.mu);
  auto it = std::find_if(s.listeners.begin(), s.listeners.end(), [id](auto& p) { return p.first == id; });
  if (it == s.listeners.end()) return;
  // Keeps the entry alive past the erase, since the flag and the call count are still used below.
  std::shared_ptr<ListenerEntry> entry = std::move(it->second);
  s.listeners.erase(it);
  entry->removed = true;
  // Calls on other threads finish first; this thread's own calls (a listener removing itself) are
  // below us on the stack and cannot be waited for.
  int own = static_cast<int>(std::count(tInside.begin(), tInside.end(), entry.get()));
  s.idle.wait(g, [&] { return entry->inFlight <= own; });
}

void Debug::SetConsoleOutput(bool on) { State().console = on; }
bool Debug::consoleOutput() { return State().console; }

LogCapture::LogCapture() {
  // Runs on whichever thread logs, so lines_ is touched only under mu_.
  id_ = Debug::AddLogListener([this](LogType t, const std::string& text) {
    std::lock_guard<std::mutex> g(mu_);
    lines_.push_back({t, text});
  });
}
// The callback holds a raw this, so it must be unregistered here, before mu_ and lines_ are
// destroyed.
LogCapture::~LogCapture() { Debug::RemoveLogListener(id_); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<std::string> out;
  for (auto& l : lines_) out.push_back(l.text);
  return out;
}
std::vector<LogCapture::Line> LogCapture::entries() const {
  std::lock_guard<std::mutex> g(mu_);
  return lines_;
}
std::vector<std::string> LogCapture::lines(LogType type) const {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<std::string> out;
  for (auto& l : lines_)
    if (l.type == type) out.push_back(l.text);
  return out;
}
// Takes no lock itself: Count locks mu_, which is not recursive.
bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }
bool LogCapture::Contains(LogType type, std::string_view text) const {
  std::lock_guard<std::mutex> g(mu_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return l.type == type && l.text.find(text) != std::string::npos; });
}
size_t LogCapture::Count(std::string_view text) const {
  std::lock_guard<std::mutex> g(mu_);
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                           [&](const Line& l) { return l.text.find(text) != std::string::npos; }));
}
size_t LogCapture::size() const {
  std::lock_guard<std::mutex> g(mu_);
  return lines_.size();
}
void LogCapture::Clear() {
  std::lock_guard<std::mutex> g(mu_);
  lines_.clear();
}

}  // namespace engine
