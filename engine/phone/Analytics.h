#pragma once
// The game-analytics SDK as a scriptable fake: every call is recorded, in order, so tests see what
// the framework reported. Engine::Reset empties the records.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine::phone {

// One recorded call on the analytics SDK.
struct AnalyticsCall {
  enum class Kind {
    Start,
    SetProfile,
    ProfileName,
    ProfileType,
    End,
    Event,
    MissionBegin,
    MissionFailed,
    MissionCompleted
  };
  Kind kind;
  std::string id;     // app id (Start), profile id, event id or mission id; the name for ProfileName
  std::string extra;  // channel id (Start), failure reason (MissionFailed)
  int type = 0;       // ProfileType
  std::vector<std::pair<std::string, std::string>> params;  // Event, in the map's order
};

// The player profile of the analytics SDK.
class AnalyticsProfile {
 public:
  enum Type { Anonymous = 0, Registered = 1 };
  explicit AnalyticsProfile(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  int type() const { return type_; }
  void SetName(const std::string& name);
  void SetType(int type);

 private:
  std::string id_, name_;
  int type_ = Anonymous;
};

class GameAnalytics {
 public:
  static void Start(const std::string& appId, const std::string& channelId);
  static bool started();
  static const std::string& deviceId();
  static void SetDeviceId(std::string id);  // tests
  // Sets the current profile (a known id keeps its profile) and returns it.
  static std::shared_ptr<AnalyticsProfile> SetProfile(const std::string& id);
  static std::shared_ptr<AnalyticsProfile> profile();  // null before SetProfile
  static void End();
  static void Event(const std::string& eventId, const std::vector<std::pair<std::string, std::string>>& params);
  static void MissionBegin(const std::string& missionId);
  static void MissionFailed(const std::string& missionId, const std::string& reason);
  static void MissionCompleted(const std::string& missionId);

  static std::vector<AnalyticsCall> calls();
  static void Reset();
  static void Record(AnalyticsCall c);
};

}  // namespace engine::phone
