#pragma once
#include "net/IHeadFormater.h"

namespace emberlyn {

// The head formatter the client uses; no state, safe on any thread.
class DefaultHeadFormater : public IHeadFormater {
 public:
  bool TryParse(std::string_view data, ResponseContentType type, std::shared_ptr<PackageHead>& head,
                nlohmann::json& body) override;
  bool TryParse(ByteView data, std::shared_ptr<PackageHead>& head, Bytes& bodyBytes) override;
  // A signed request of action 1 from the writer's common fields only; the parameters
  // pending in the writer are kept. Consumes one message id.
  Bytes BuildHearbeatPackage(NetWriter& writer) override;

  // Parses a JSON object into a ResponseBody, member names matched ignoring ASCII case.
  // False for unreadable text, null or a non-object.
  static bool ParseResponseBody(std::string_view text, ResponseBody& out);
};

}  // namespace emberlyn
