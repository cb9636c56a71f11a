#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace engine {
namespace {
struct LogState {
  std::mutex mu;
  std::vector<std::pair<uint64_t, std::shared_ptr<Debug::Listener>>> listeners;
  uint64_t nextId = 1;
  std::atomic<bool> console{std::getenv("EMBERLYN_LOG_QUIET") == nullptr};
};
LogState& State() {
  static LogState* s = new LogState();  // outlives static destructors of other units
  return *s;
}
}  // namespace

const char* LogTypeName(LogType t) {
  switch (t) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

void Debug::LogAt(LogType type, std::string_view message) {
  LogState& s = State();
  std::string text(message);
  if (s.console.load(std::memory_order_relaxed)) {
    FILE* out = type == LogType::Log ? stdout : stderr;
    const char* prefix = type == LogType::Log ? "" : (type == LogType::Warning ? "[warning] " : "[error] ");
    std::fprintf(out, "%s%s\n", prefix, text.c_str());
  }
  std::vector<std::shared_ptr<Listener>> copy;
  {
    std::lock_guard<std::mutex> g(s.mu);
    copy.reserve(s.listeners.size());
    for (auto& [id, l] : s.listeners) copy.push_back(l);
  }
  for (auto& l : copy) {
    try {
      (*l)(type, text);
    } catch (...) {
      // A failing listener must not take the logging caller down.
    }
  }
}

void Debug::Log(std::string_view message) { LogAt(LogType::Log, message); }
void Debug::LogWarning(std::string_view message) { LogAt(LogType::Warning, message); }
void Debug::LogError(std::string_view message) { LogAt(LogType::Error, message); }
void Debug::LogException(std::string_view message) { LogAt(LogType::Exception, message); }

uint64_t Debug::AddLogListener(Listener listener) {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.mu);
  uint64_t id = s.nextId++;
  s.listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
  return id;
}

void Debug::RemoveLogListener(uint64_t id) {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.mu);
  std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

void Debug::SetConsoleOutput(bool on) { State().console = on; }
bool Debug::consoleOutput() { return State().console; }

LogCapture::LogCapture() {
  id_ = Debug::AddLogListener([this](LogType t, const std::string& text) {
    std::lock_guard<std::mutex> g(mu_);
    lines_.push_back({t, text});
  });
}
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
