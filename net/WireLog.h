#pragma once
// Log sink of the wire-format code: the engine log, at its three levels.
#include <string>
#include <string_view>

#include "engine/core/Log.h"

namespace emberlyn::wirelog {
inline void Log(std::string_view s) { engine::Debug::Log(s); }
inline void Warning(std::string_view s) { engine::Debug::LogWarning(s); }
inline void Error(std::string_view s) { engine::Debug::LogError(s); }
}  // namespace emberlyn::wirelog
