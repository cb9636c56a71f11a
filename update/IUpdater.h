#pragma once
#include <string>

namespace vorn {

// Listener of the updater: status text, progress (0 to 1) and the installed version.
class IUpdater {
 public:
  virtual ~IUpdater() = default;
  virtual void OnStart() = 0;
  virtual void OnMessage(const std::string& msg) = 0;
  virtual void OnProgress(float progress) = 0;
  virtual void OnVersion(const std::string& ver) = 0;
  virtual void OnClear() = 0;
};

}  // namespace vorn
