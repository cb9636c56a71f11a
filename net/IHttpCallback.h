/*
 * Lets a receiver take HTTP packages without the sender knowing its class.
 */
#pragma once
#include <memory>

namespace emberlyn {

class HttpPackage;

class IHttpCallback {
 public:
  virtual ~IHttpCallback() = default;
  virtual void OnHttpRespond(std::shared_ptr<HttpPackage> package) = 0;
};

}  // namespace emberlyn
