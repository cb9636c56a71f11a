#pragma once
#include <memory>
#include <string>

#include "engine/web/WebRequest.h"
#include "net/Bytes.h"
#include "net/NetPackage.h"

namespace emberlyn {

// One HTTP request of the client and what came back.
class HttpPackage : public NetPackage {
 public:
  static constexpr const char* OverTimeError = "http request over time";

  std::shared_ptr<engine::WebRequest> WwwObject;

  // "http request over time" when over time, else the request's error (empty on success).
  std::string error() const;
  // The body, gunzipped when the response says "Content-Encoding: gzip" (not on iOS, where the
  // platform has already done it). Throws GzipError for a damaged or oversized stream.
  Bytes GetResponse() const;
};

}  // namespace emberlyn
