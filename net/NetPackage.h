#pragma once
#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "net/NetReader.h"

namespace emberlyn {

class GameAction;

// A reply or push as the client hands it over.
class NetPackage {
 public:
  virtual ~NetPackage() = default;
  int32_t ActionId = 0;
  std::shared_ptr<GameAction> Action;
  bool IsOverTime = false;
  std::string ErrorMsg;
  int32_t ErrorCode = 0;
  std::any UserData;  // free for the scripts; the client never sets it
  std::shared_ptr<NetReader> Reader;
};

}  // namespace emberlyn
