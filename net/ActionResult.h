#pragma once
#include "net/ActionParam.h"

namespace emberlyn {

// The decoded reply of an action: a named parameter bag.
class ActionResult : public ActionParam {
 public:
  using ActionParam::ActionParam;
};

}  // namespace emberlyn
