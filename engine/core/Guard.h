#pragma once
// The one guard around code the engine calls on others' behalf (hooks, posted work, callbacks): any
// exception, of a standard type or not, is logged as an exception "<where>: <what>" and goes no
// further, so one failing piece never stops a frame or the pieces after it.
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

namespace detail {
void LogGuardedFailure(const std::string& where, std::exception_ptr error);
}  // namespace detail

// Runs fn. `where` names the code for the log line: a string, or a callable returning one (built only
// when something was thrown). Returns false when fn threw.
template <class W, class F>
bool Guarded(const W& where, F&& fn) {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (...) {
    if constexpr (std::is_invocable_v<const W&>)
      detail::LogGuardedFailure(std::string(where()), std::current_exception());
    else
      detail::LogGuardedFailure(std::string(where), std::current_exception());
    return false;
  }
}

// The text of a caught exception: what() of a standard one, else "unknown exception".
std::string DescribeException(std::exception_ptr error);

}  // namespace engine
