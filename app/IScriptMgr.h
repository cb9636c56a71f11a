#pragma once
// The script manager interface (the Lua host implements it).
#include <string>
#include <vector>

#include "app/LogUtils.h"

namespace emberlyn {

class IScriptMgr {
 public:
  virtual ~IScriptMgr() = default;
  virtual void DoFile(const std::string& filename) = 0;
  // Calls the global function with one argument: the argument list itself, as one value.
  virtual void CallFunction(const std::string& funcName, const std::vector<FormatArg>& args) = 0;
  virtual void StartScriptEngine() = 0;
  virtual void StopScriptEngine() = 0;
  virtual void Reload() = 0;
  virtual void Destroy() = 0;
  virtual void AttachProfiler() = 0;
  virtual void DetachProfiler() = 0;
};

}  // namespace emberlyn
