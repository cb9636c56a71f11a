/*
 * Declares the action numbered 1001, whose result pointer starts null and is replaced by a new
 * object on each DecodePackage call.
 */
#pragma once
#include "net/GameAction.h"

namespace emberlyn {

class Action1001 : public BaseAction {
 public:
  Action1001() : BaseAction(1001) {}
  void SendParameter(NetWriter& writer, const ActionParam* actionParam) override;
  void DecodePackage(NetReader& reader) override;
  std::shared_ptr<ActionResult> GetResponseData() override { return actionResult; }

  std::shared_ptr<ActionResult> actionResult;
};

}  // namespace emberlyn
