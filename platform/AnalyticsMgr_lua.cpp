// Scripts see every AnalyticsMgr operation. GetEventParamMap gives a fresh table (the map, emptied);
// the scripts fill it and hand it to OnEvent.
#include "binder/Binder.h"
#include "platform/AnalyticsMgr.h"
#include "platform/PlatformBindings.h"

namespace emberlyn {

void RegisterAnalyticsBindings(lua::Binder& b) {
  b.Module("AnalyticsMgr")
      .StaticFunction("GetEventParamMap", [] { return AnalyticsMgr::GetEventParamMap(); })
      .StaticFunction("Init", &AnalyticsMgr::Init)
      .StaticFunction("OnEnterGame", &AnalyticsMgr::OnEnterGame)
      .StaticFunction("OnLogin", &AnalyticsMgr::OnLogin)
      .StaticFunction("OnExitGame", &AnalyticsMgr::OnExitGame)
      .StaticFunction("OnEvent", &AnalyticsMgr::OnEvent)
      .StaticFunction("OnStartMission", &AnalyticsMgr::OnStartMission)
      .StaticFunction("OnFailMission", &AnalyticsMgr::OnFailMission)
      .StaticFunction("OnFinishMission", &AnalyticsMgr::OnFinishMission);
}

}  // namespace emberlyn
