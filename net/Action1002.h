/*
 * Declares the action numbered 1002, which builds its request from the settings alone;
 * GetResponseData hands out the shared result, null until a reply has been decoded.
 */
#pragma once
#include "net/GameAction.h"

namespace emberlyn {

class Action1002 : public GameAction {
 public:
  Action1002() : GameAction(1002) {}
  // A passport record; nothing else uses it.
  struct Passport {
    std::string PassportId;
    std::string Password;
  };
  void SendParameter(NetWriter& writer, const ActionParam* actionParam) override;
  void DecodePackage(NetReader& reader) override;
  std::shared_ptr<ActionResult> GetResponseData() override { return actionResult; }

  std::shared_ptr<ActionResult> actionResult;
};

}  // namespace emberlyn
