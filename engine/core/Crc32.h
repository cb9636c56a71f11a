#pragma once
// CRC-32 of the zlib/gzip/PNG kind, with zlib's calling convention: pass 0 to start, the result of
// the previous call to go on. Where the processor multiplies carry-less (PCLMULQDQ), long runs are
// folded 64 bytes at a time, several times faster than zlib's tables; everything else goes to zlib.
#include <cstddef>
#include <cstdint>

namespace engine {

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace engine
