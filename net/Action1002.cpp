/*
 * Fills the request with device, client and server values from the shared settings, and stores the
 * two texts of the reply in a new ActionResult. The texts are read by position, passportID first,
 * and a missing one becomes an empty string.
 */
#include "net/Action1002.h"

#include "app/AppConst.h"

namespace emberlyn {

// Passport registration.
void Action1002::SendParameter(NetWriter& writer, const ActionParam*) {
  auto& s = GameSetting::Instance();
  writer.WriteInt32("MobileType", s.MobileType);
  writer.WriteInt32("GameID", s.GameID);
  writer.WriteString("RetailID", s.RetailID);
  writer.WriteString("ClientAppVersion", s.ClientAppVersion);
  writer.WriteInt32("ScreenX", s.ScreenX);
  writer.WriteInt32("ScreenY", s.ScreenY);
  writer.WriteString("DeviceID", s.DeviceID);
  writer.WriteInt32("ServerID", s.ServerID);
}

void Action1002::DecodePackage(NetReader& reader) {
  actionResult = std::make_shared<ActionResult>();
  actionResult->Set("passportID", reader.ReadString().value_or(""));
  actionResult->Set("password", reader.ReadString().value_or(""));
}

}  // namespace emberlyn
