/*
 * Declares the action numbered 1005, whose request needs caller parameters and whose decoded reply
 * is an empty but non-null result.
 */
#pragma once
#include "net/GameAction.h"

namespace emberlyn {

class Action1005 : public BaseAction {
 public:
  Action1005() : BaseAction(1005) {}
  void SendParameter(NetWriter& writer, const ActionParam* actionParam) override;
  void DecodePackage(NetReader& reader) override;
  std::shared_ptr<ActionResult> GetResponseData() override { return actionResult; }

  std::shared_ptr<ActionResult> actionResult;
};

}  // namespace emberlyn
