/*
 * Keeps a log of analytics calls together with the started flag, device id and profiles they
 * affect. The public methods change the shared state under its mutex where they need to, then hand
 * a call built by C to Record, which appends it. The mutex is not recursive, so the lock has to be
 * released before Record or A() is called.
 */
#include "engine/phone/Analytics.h"

#include "engine/core/Engine.h"

namespace engine::phone {

namespace {
struct AnalyticsState {
  std::mutex mu;
  bool started = false;
  std::string deviceId = "analytics-device-7c41";
  std::map<std::string, std::shared_ptr<AnalyticsProfile>> profiles;
  std::shared_ptr<AnalyticsProfile> current;
  std::vector<AnalyticsCall> calls;
  bool hooked = false;
};
AnalyticsState& A() {
  // Allocated once and not deleted, so the state stays usable while other statics are being
  // destroyed.
  static AnalyticsState* s = new AnalyticsState();
  std::lock_guard<std::mutex> g(s->mu);
  // First use registers the reset hook, and the flag keeps it from being registered twice. The
  // guard ends when A() returns, which is why callers take the lock again themselves.
  if (!s->hooked) {
    s->hooked = true;
    Engine::OnReset(Engine::ResetOrder::Engine, "Analytics", [] { GameAnalytics::Reset(); });
  }
  return *s;
}
using K = AnalyticsCall::Kind;
AnalyticsCall C(K kind, std::string id = {}, std::string extra = {}, int type = 0,
                std::vector<std::pair<std::string, std::string>> params = {}) {
  AnalyticsCall c;
  c.kind = kind;
  c.id = std::move(id);
  c.extra = std::move(extra);
  c.type = type;
  c.params = std::move(params);
  return c;
}
}  // namespace

void AnalyticsProfile::SetName(const std::string& name) {
  name_ = name;
  // A name call carries the new name in id and not the profile's id; SetType below records the
  // profile id.
  GameAnalytics::Record(C(K::ProfileName, name));
}
void AnalyticsProfile::SetType(int type) {
  type_ = type;
  GameAnalytics::Record(C(K::ProfileType, id_, "", type));
}

void GameAnalytics::Record(AnalyticsCall c) {
  auto& s = A();
  std::lock_guard<std::mutex> g(s.mu);
  s.calls.push_back(std::move(c));
}

void GameAnalytics::Start(const std::string& appId, const std::string& channelId) {
  {
    // The inner block drops the lock before Record, which locks the same mutex; holding it across
    // that call would deadlock.
    auto& s = A();
    std::lock_guard<std::mutex> g(s.mu);
    s.started = true;
  }
  Record(C(K::Start, appId, channelId));
}
bool GameAnalytics::started() {
  auto& s = A();
  std::lock_guard<std::mutex> g(s.mu);
  return s.started;
}
const std::string& GameAnalytics::deviceId() { return A().deviceId; }
void GameAnalytics::SetDeviceId(std::string id) {
  auto& s = A();
  std::lock_guard<std::mutex> g(s.mu);
  s.deviceId = std::move(id);
}

std::shared_ptr<AnalyticsProfile> GameAnalytics::SetProfile(const std::string& id) {
  std::shared_ptr<AnalyticsProfile> p;
  {
    auto& s = A();
    std::lock_guard<std::mutex> g(s.mu);
    auto& slot = s.profiles[id];
    // Reusing the slot means a known id gets back the same object, with its name and type, and
    // earlier holders share it.
    if (!slot) slot = std::make_shared<AnalyticsProfile>(id);
    s.current = p = slot;
  }
  Record(C(K::SetProfile, id));
  return p;
}
std::shared_ptr<AnalyticsProfile> GameAnalytics::profile() {
  auto& s = A();
  std::lock_guard<std::mutex> g(s.mu);
  return s.current;
}
void GameAnalytics::End() {
  {
    auto& s = A();
    std::lock_guard<std::mutex> g(s.mu);
    s.started = false;
  }
  Record(C(K::End));
}
void GameAnalytics::Event(const std::string& eventId, const std::vector<std::pair<std::string, std::string>>& params) {
  Record(C(K::Event, eventId, "", 0, params));
}
void GameAnalytics::MissionBegin(const std::string& id) { Record(C(K::MissionBegin, id)); }
void GameAnalytics::MissionFailed(const std::string& id, const std::string& reason) {
  Record(C(K::MissionFailed, id, reason));
}
void GameAnalytics::MissionCompleted(const std::string& id) { Record(C(K::MissionCompleted, id)); }

std::vector<AnalyticsCall> GameAnalytics::calls() {
  auto& s = A();
  std::lock_guard<std::mutex> g(s.mu);
  // Returns a copy made under the lock, so a caller can walk it while more calls are recorded.
  return s.calls;
}
void GameAnalytics::Reset() {
  auto& st = A();
  // A() has already released its own lock here. hooked is left set, since the registration with
  // Engine is still in place.
  std::lock_guard<std::mutex> g(st.mu);
  st.started = false;
  st.deviceId = "analytics-device-7c41";
  st.profiles.clear();
  st.current.reset();
  st.calls.clear();
}

}  // namespace engine::phone
