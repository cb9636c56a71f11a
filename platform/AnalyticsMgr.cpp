#include "platform/AnalyticsMgr.h"

#include "engine/core/Log.h"
#include "engine/phone/Analytics.h"

namespace emberlyn {

using engine::phone::AnalyticsProfile;
using engine::phone::GameAnalytics;

AnalyticsMgr::ParamMap AnalyticsMgr::_paramMap;
std::vector<std::pair<std::string, std::string>> AnalyticsMgr::_serviceParamMap;

AnalyticsMgr::ParamMap& AnalyticsMgr::GetEventParamMap() {
  // The same map is returned each time, so a reference kept from an earlier call is emptied too.
  _paramMap.clear();
  _serviceParamMap.clear();
  return _paramMap;
}

void AnalyticsMgr::Init(const std::string& appId, const std::string& channelId) {
  GameAnalytics::Start(appId, channelId);
}

void AnalyticsMgr::OnEnterGame() {
  GameAnalytics::SetProfile(GameAnalytics::deviceId())->SetType(AnalyticsProfile::Anonymous);
}

void AnalyticsMgr::OnLogin(const std::string& account) {
  // Uses the same device id as OnEnterGame, with the type now Registered in place of Anonymous.
  auto profile = GameAnalytics::SetProfile(GameAnalytics::deviceId());
  profile->SetName(account);
  profile->SetType(AnalyticsProfile::Registered);
}

void AnalyticsMgr::OnExitGame() { GameAnalytics::End(); }

// paramMap may be _paramMap itself, so clearing that map here would lose the parameters before
// they are copied.
void AnalyticsMgr::OnEvent(const std::string& eventId, const ParamMap& paramMap) {
  // Each event carries its own parameters only: what an earlier event left in the service map is
  // dropped first, so a key repeated across events is not a clash.
  _serviceParamMap.clear();
  for (const auto& [key, value] : paramMap) {
    if (value.empty()) {
      engine::Debug::LogError("On Event:错误的BI参数: EventId:" + eventId + ",Key:" + key);
      continue;
    }
    _serviceParamMap.emplace_back(key, value);
  }
  // The event is sent even when no parameter was usable, with an empty list.
  GameAnalytics::Event(eventId, _serviceParamMap);
}

void AnalyticsMgr::OnStartMission(const std::string& missionId) { GameAnalytics::MissionBegin(missionId); }
void AnalyticsMgr::OnFailMission(const std::string& missionId, const std::string& reason) {
  GameAnalytics::MissionFailed(missionId, reason);
}
void AnalyticsMgr::OnFinishMission(const std::string& missionId) { GameAnalytics::MissionCompleted(missionId); }

}  // namespace emberlyn
