/*
 * Sends the Pid, the encoded password and the device id from the shared settings, and turns the
 * reply into a new ActionResult.
 */
#include "net/Action1001.h"

#include "app/AppConst.h"
#include "engine/core/Log.h"
#include "net/DESAlgorithmNew.h"

namespace emberlyn {

// Login.
void Action1001::SendParameter(NetWriter& writer, const ActionParam*) {
  auto& s = GameSetting::Instance();
  writer.WriteString("Pid", s.Pid);
  writer.WriteString("Pwd", DESAlgorithmNew().EncodePwd(s.Password, s.ClientPasswordKey()));
  writer.WriteString("DeviceID", s.DeviceID);
}

// The fields carry no names in the stream, so these reads must keep the order of the reply.
void Action1001::DecodePackage(NetReader& reader) {
  actionResult = std::make_shared<ActionResult>();
  actionResult->Set("SessionID", reader.ReadString().value_or(""));
  std::string uid = reader.ReadString().value_or("");
  actionResult->Set("UserID", uid);
  actionResult->Set("AnyRole", reader.GetByte() != 0);
  actionResult->Set("ChatRoomt", reader.GetInt());
  engine::Debug::Log("GetUserId:" + uid);
}

}  // namespace emberlyn
