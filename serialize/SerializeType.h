#pragma once
#include <cstdint>

namespace emberlyn {

// Archive mode. write re-creates the archive's file at its first flush; append always appends.
enum class SerializeType : int32_t {
  read = 0,
  write = 1,
  append = 2,
};

// Container counts read from an archive are taken as 0 outside 0 .. this (compared unsigned).
inline constexpr uint32_t kArchiveMaxCount = 1048576;

}  // namespace emberlyn
