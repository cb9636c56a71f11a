/*
 * Turns a finished web request into an error text and a body, with the over-time flag taking
 * precedence over the request's own error.
 */
#include "net/HttpPackage.h"

#include "engine/app/Application.h"
#include "net/NetReader.h"

namespace emberlyn {

std::string HttpPackage::error() const {
  if (IsOverTime) return OverTimeError;
  return WwwObject ? WwwObject->error() : std::string();
}

Bytes HttpPackage::GetResponse() const {
  // Without a request the body is empty.
  if (!WwwObject) return {};
  const auto& body = WwwObject->data();
  if (engine::Application::platform() != engine::RuntimePlatform::IPhonePlayer &&
      WwwObject->GetResponseHeader("CONTENT-ENCODING") == "gzip") {
    return NetReader::Decompression(body);
  }
  return body;
}

}  // namespace emberlyn
