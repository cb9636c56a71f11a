#include "net/Action1005.h"

#include <any>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/AppConst.h"

namespace emberlyn {

namespace {
// A name that is not set reads as a null text, which writes nothing; a value of another type is an error.
std::optional<std::string> TextParam(const ActionParam& p, const std::string& name) {
  std::any v = p[name];
  if (!v.has_value()) return std::nullopt;
  return std::any_cast<std::string>(v);
}
}  // namespace

// Role creation.
void Action1005::SendParameter(NetWriter& writer, const ActionParam* actionParam) {
  if (!actionParam) throw std::invalid_argument("Action 1005 needs roleName, Sex and HeadID");
  auto& s = GameSetting::Instance();
  writer.WriteString("UserName", TextParam(*actionParam, "roleName"));
  writer.WriteString("Sex", TextParam(*actionParam, "Sex"));
  writer.WriteString("HeadID", TextParam(*actionParam, "HeadID"));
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
