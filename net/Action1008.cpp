/*
 * Sends no fields of its own, and decodes the reply into a new ActionResult by reading its fields
 * in stream order.
 */
#include "net/Action1008.h"

#include "app/AppConst.h"
#include "engine/core/Log.h"

namespace emberlyn {

// Role information; stores the role name in the settings.
void Action1008::SendParameter(NetWriter&, const ActionParam*) {}

void Action1008::DecodePackage(NetReader& reader) {
  // An error reply is logged and left undecoded: actionResult and the stored role name keep their
  // earlier values.
  if (!reader.Success()) {
    engine::Debug::LogError("Action " + std::to_string(reader.ActionId()) + " error " +
                            std::to_string(reader.StatusCode()) + "-" + reader.Description());
    return;
  }
  actionResult = std::make_shared<ActionResult>();
  actionResult->Set("RoleID", reader.GetInt());
  std::string name = reader.ReadString().value_or("");
  actionResult->Set("RoleName", name);
  actionResult->Set("HeadImg", reader.ReadString().value_or(""));
  // Set keeps the exact type GetByte returns, and Get<T> must name that same type.
  actionResult->Set("Sex", reader.GetByte());
  actionResult->Set("LvNum", reader.GetInt());
  actionResult->Set("ExperienceNum", reader.GetInt());
  actionResult->Set("LifeNum", reader.GetInt());
  actionResult->Set("LifeMaxNum", reader.GetInt());
  GameSetting::Instance().RoleName = name;
}

}  // namespace emberlyn
