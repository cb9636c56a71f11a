// Scripts see every AnalyticsMgr operation. GetEventParamMap gives a fresh table (the map, emptied);
// the scripts fill it and hand it to OnEvent.
#include "binder/Binder.h"
#include "platform/AnalyticsMgr.h"
#include "platform/PlatformBindings.h"

namespace emberlyn {

void RegisterAnalyticsBindings(lua::Binder& b) {
  b.Module("AnalyticsMgr")
      .About("The game-analytics service: session, login, custom events with text parameters, and missions.")
      .StaticFunction("GetEventParamMap", [] { return AnalyticsMgr::GetEventParamMap(); })
      .Doc(
          "A fresh, empty table for an event's parameters: fill it with text keys and values and pass it to `OnEvent`.")
      .StaticFunction("Init", &AnalyticsMgr::Init)
      .Doc("Starts the analytics service for the app and its channel.", {"appId", "channelId"})
      .StaticFunction("OnEnterGame", &AnalyticsMgr::OnEnterGame)
      .Doc("Reports that the player entered the game.")
      .StaticFunction("OnLogin", &AnalyticsMgr::OnLogin)
      .Doc("Reports the player's login with the account id.", {"account"})
      .StaticFunction("OnExitGame", &AnalyticsMgr::OnExitGame)
      .Doc("Reports that the player left the game.")
      .StaticFunction("OnEvent", &AnalyticsMgr::OnEvent)
      .Doc(
          "Sends a custom event with its parameters (a table of texts); parameters with an empty value are left out "
          "and logged.",
          {"eventId", "params"})
      .StaticFunction("OnStartMission", &AnalyticsMgr::OnStartMission)
      .Doc("Reports that a mission started.", {"missionId"})
      .StaticFunction("OnFailMission", &AnalyticsMgr::OnFailMission)
      .Doc("Reports that a mission failed, with the reason.", {"missionId", "reason"})
      .StaticFunction("OnFinishMission", &AnalyticsMgr::OnFinishMission)
      .Doc("Reports that a mission was completed.", {"missionId"});
}

}  // namespace emberlyn
