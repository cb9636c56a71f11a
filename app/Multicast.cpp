/*
 * Holds the parts of Callback and Multicast that need no template arguments: logging an exception
 * caught by Invoke, and the address text behind Describe.
 */
#include "app/Multicast.h"

#include <cstdio>

#include "engine/core/Log.h"

namespace emberlyn::detail {

void LogCallbackException(const char* what) { engine::Debug::LogException(std::string("callback failed: ") + what); }

std::string DescribeCallback(const void* impl, const void* target, bool keyed) {
  char buf[64];
  if (keyed && target)
    std::snprintf(buf, sizeof buf, "method@%p", target);
  else if (keyed)
    std::snprintf(buf, sizeof buf, "function#%p", impl);
  else
    std::snprintf(buf, sizeof buf, "callback#%p", impl);
  return buf;
}

}  // namespace emberlyn::detail
