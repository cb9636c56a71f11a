#include "engine/core/Guard.h"

#include "engine/core/Log.h"

namespace engine {

std::string DescribeException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

namespace detail {
void LogGuardedFailure(const std::string& where, std::exception_ptr error) {
  // Logging itself must not throw out of the guard.
  try {
    Debug::LogException(where + ": " + DescribeException(error));
  } catch (...) {
  }
}
}  // namespace detail

}  // namespace engine
