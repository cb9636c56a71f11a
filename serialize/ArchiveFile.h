#pragma once
// File side of the archives: every flush appends the pending bytes; a write-mode archive starts
// its file afresh at its first flush. Flush failures are swallowed (the caller keeps the bytes).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serialize/SerializeType.h"

namespace emberlyn::archive_file {

// Writes data[0..n) for an archive in `mode` with file `name`. `created` is the archive's
// re-creation flag; it is set only once the truncating create has succeeded. Returns true when
// the bytes reached the file (or there was nothing to write) so the caller may empty its stream.
bool Flush(const std::string& name, SerializeType mode, bool& created, const uint8_t* data, int64_t n);

// All bytes of the file; nullopt when it does not exist. An existing file that cannot be read
// throws std::system_error.
std::optional<std::vector<uint8_t>> ReadAll(const std::string& name);

}  // namespace emberlyn::archive_file
