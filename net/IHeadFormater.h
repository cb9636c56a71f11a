#pragma once
#include <memory>
#include <string_view>

#include "net/Bytes.h"
#include "net/PackageHead.h"

namespace emberlyn {

class NetWriter;

class IHeadFormater {
 public:
  virtual ~IHeadFormater() = default;
  // JSON head: both outputs start empty/null.
  virtual bool TryParse(std::string_view data, ResponseContentType type, std::shared_ptr<PackageHead>& head,
                        nlohmann::json& body) = 0;
  // Binary head: false when the data is empty or its first int32 is not its length.
  // A head field running past the end throws NetReadError (head keeps what was read).
  virtual bool TryParse(ByteView data, std::shared_ptr<PackageHead>& head, Bytes& bodyBytes) = 0;
  virtual Bytes BuildHearbeatPackage(NetWriter& writer) = 0;
};

}  // namespace emberlyn
