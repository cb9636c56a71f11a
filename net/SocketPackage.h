#pragma once
#include "net/NetPackage.h"

namespace emberlyn {

// One received socket frame (or a successful reply of a script-written HTTP request).
class SocketPackage : public NetPackage {
 public:
  int32_t MsgId = 0;
  bool HasLoading = false;  // free for the scripts

  // Fills the fields from a reader that parsed a head (or failed to).
  static std::shared_ptr<SocketPackage> FromReader(std::shared_ptr<NetReader> reader) {
    auto p = std::make_shared<SocketPackage>();
    p->MsgId = reader->RmId();
    p->ActionId = reader->ActionId();
    p->ErrorCode = reader->StatusCode();
    p->ErrorMsg = reader->Description();
    p->Reader = std::move(reader);
    return p;
  }
};

}  // namespace emberlyn
