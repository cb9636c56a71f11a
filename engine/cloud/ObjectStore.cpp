#include "engine/cloud/ObjectStore.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Workers.h"
#include "engine/phone/AndroidLayer.h"
#include "engine/files/ReplaceFile.h"

namespace engine::cloud {

namespace fs = std::filesystem;

namespace {

struct Expected {
  std::string secretId, secretKey, token;
};

struct State {
  std::mutex mu;
  std::string root;
  std::optional<Expected> expected;
  std::set<std::string> failing;
  int delayMs = 0;
  int started = 0;
  int running = 0;
};

Workers& Threads() {
  static Workers w;
  return w;
}

State& S() {
  static State s;
  static std::once_flag hook;
  std::call_once(hook, [] {
    Engine::OnReset(Engine::ResetOrder::Engine, "ObjectStore", [] {
      ObjectStore::Drain();
      std::lock_guard<std::mutex> g(S().mu);
      S().root.clear();
      S().expected.reset();
      S().failing.clear();
      S().delayMs = 0;
      S().started = 0;
    });
  });
  return s;
}

// Judges the path as written, without touching the disk: "a/b" passes, while "", "/a" and "a/../b"
// are refused, the last even though it would resolve to "b".
bool SafeSegment(const fs::path& p) {
  if (p.empty() || p.is_absolute()) return false;
  for (const auto& part : p) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

bool ReadAll(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

// Runs one transfer on a worker thread and reports it once.
void Run(const std::string& remotePath, const std::string& fileName, std::string refusal, phone::JValue listener,
         std::function<std::string()> work) {
  std::lock_guard<std::mutex> g(S().mu);
  ++S().started;
  ++S().running;
  int delay = S().delayMs;
  bool fail = S().failing.count(remotePath) > 0;
  Threads().Spawn([=, refusal = std::move(refusal), listener = std::move(listener), work = std::move(work)] {
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::string error = !refusal.empty() ? refusal : fail ? std::string("simulated transfer failure") : work();
    try {
      if (error.empty()) {
        phone::JavaBridge::Invoke(listener, "OnSuccess", {phone::JValue(fileName)});
      } else {
        phone::JavaBridge::Invoke(listener, "OnError", {phone::JValue(fileName), phone::JValue(error)});
      }
    } catch (const phone::JavaException&) {
      // A listener that throws is the app's fault; the transfer is over either way.
    }
    std::lock_guard<std::mutex> g2(S().mu);
    --S().running;
  });
}

}  // namespace

void ObjectStore::SetRoot(std::string folder) {
  std::lock_guard<std::mutex> g(S().mu);
  S().root = std::move(folder);
}

std::string ObjectStore::Root() {
  std::lock_guard<std::mutex> g(S().mu);
  if (!S().root.empty()) return S().root;
  // A sibling of the data path: "/game/Data" gives "/game/ObjectStore".
  return (fs::path(Application::dataPath()).parent_path() / "ObjectStore").string();
}

std::string ObjectStore::ObjectPath(const std::string& bucket, const std::string& remotePath) {
  fs::path b(bucket), r(remotePath);
  // A bucket must be a single path element; "a/b" has two and yields the empty path, which the
  // workers report as an error.
  if (!SafeSegment(b) || std::distance(b.begin(), b.end()) != 1 || !SafeSegment(r)) return {};
  return (fs::path(Root()) / b / r).string();
}

void ObjectStore::ExpectCredentials(std::string secretId, std::string secretKey, std::string token) {
  std::lock_guard<std::mutex> g(S().mu);
  S().expected = Expected{std::move(secretId), std::move(secretKey), std::move(token)};
}

void ObjectStore::FailRemotePath(std::string remotePath) {
  std::lock_guard<std::mutex> g(S().mu);
  S().failing.insert(std::move(remotePath));
}

void ObjectStore::SetDelayMs(int ms) {
  std::lock_guard<std::mutex> g(S().mu);
  S().delayMs = ms;
}

int ObjectStore::startedCount() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().started;
}

int ObjectStore::runningCount() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().running;
}

void ObjectStore::Drain() { Threads().Join(); }

namespace {

// Empty when the session may transfer, else the reason.
std::string Refusal(const phone::CosSession& s) {
  if (!s.serviceCreated) return "no transfer service";
  if (s.endPoint.empty()) return "no end point";
  // Compares the session's two times with each other, not with the clock; equal times count as
  // expired.
  if (s.expiredTime <= s.startTime) return "credentials expired";
  std::lock_guard<std::mutex> g(S().mu);
  if (S().expected) {
    const auto& e = *S().expected;
    if (e.secretId != s.secretId || e.secretKey != s.secretKey || e.token != s.token) return "credentials rejected";
  } else if (s.secretId.empty() || s.secretKey.empty()) {
    return "credentials rejected";
  }
  return {};
}

class Backend : public phone::CosBackend {
 public:
  void Start(const phone::CosSession& session, const phone::CosTransfer& t) override {
    std::string object = ObjectStore::ObjectPath(t.bucket, t.remotePath);
    if (t.upload) {
      std::string local = t.localFullPath;
      Run(t.remotePath, local, Refusal(session), t.listener, [object, local]() -> std::string {
        if (object.empty()) return "bad bucket or remote path";
        std::string bytes;
        if (!ReadAll(local, &bytes)) return "cannot read " + local;
        std::string error;
        if (!ReplaceFileContents(object, bytes, Durability::kSynced, &error)) return error;
        return {};
      });
    } else {
      std::string target = (fs::path(t.localFolder) / t.localName).string();
      Run(t.remotePath, t.localName, Refusal(session), t.listener, [object, target]() -> std::string {
        if (object.empty()) return "bad bucket or remote path";
        std::string bytes;
        std::error_code ec;
        if (!fs::is_regular_file(object, ec) || !ReadAll(object, &bytes)) return "no such object";
        std::string error;
        if (!ReplaceFileContents(target, bytes, Durability::kSynced, &error)) return error;
        return {};
      });
    }
  }
};

}  // namespace

void ObjectStore::Install() { phone::AndroidLayer::SetCosBackend(std::make_shared<Backend>()); }

}  // namespace engine::cloud
