#pragma once
// The scripts' facade over the game-analytics SDK: session, player profile, custom events with text
// parameters and missions. The scripts fill the map from GetEventParamMap and pass it to OnEvent.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace emberlyn {

class AnalyticsMgr {
 public:
  using ParamMap = std::map<std::string, std::string>;

  // The reusable parameter map, emptied (the service map with it).
  static ParamMap& GetEventParamMap();
  static void Init(const std::string& appId, const std::string& channelId);
  static void OnEnterGame();
  static void OnLogin(const std::string& account);
  static void OnExitGame();
  // Sends the event with every parameter that has a value; empty ones are logged and left out.
  static void OnEvent(const std::string& eventId, const ParamMap& paramMap);
  static void OnStartMission(const std::string& missionId);
  static void OnFailMission(const std::string& missionId, const std::string& reason);
  static void OnFinishMission(const std::string& missionId);

 private:
  static ParamMap _paramMap;
  static std::vector<std::pair<std::string, std::string>> _serviceParamMap;
};

}  // namespace emberlyn
