#include "net/Action1005.h"

#include <stdexcept>

#include "app/AppConst.h"

namespace emberlyn {

// Role creation.
void Action1005::SendParameter(NetWriter& writer, const ActionParam* actionParam) {
  if (!actionParam) throw std::invalid_argument("Action 1005 needs roleName, Sex and HeadID");
  auto& s = GameSetting::Instance();
  writer.WriteString("UserName", actionParam->Get<std::string>("roleName"));
  writer.WriteString("Sex", actionParam->Get<std::string>("Sex"));
  writer.WriteString("HeadID", actionParam->Get<std::string>("HeadID"));
  writer.WriteString("RetailID", s.RetailID);
  writer.WriteString("Pid", s.Pid);
  writer.WriteInt32("MobileType", s.MobileType);
  writer.WriteInt32("ScreenX", s.ScreenX);
  writer.WriteInt32("ScreenY", s.ScreenY);
  writer.WriteString("ClientAppVersion", s.ClientAppVersion);
  writer.WriteInt32("GameType", s.GameID);
  writer.WriteInt32("ServerID", s.ServerID);
}

void Action1005::DecodePackage(NetReader&) { actionResult = std::make_shared<ActionResult>(); }

}  // namespace emberlyn
