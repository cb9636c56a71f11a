#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/Bytes.h"

namespace emberlyn {

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// gzip (RFC 1952) helpers. All functions are reentrant and may run on any thread.
class GzipUtils {
 public:
  static constexpr size_t kDefaultMaxOutput = size_t(64) << 20;  // 64 MiB

  // Inflates the first gzip member of `in` into `out` (cleared first). False when the
  // stream is damaged or truncated, or would inflate beyond maxOutput; `error` then says why.
  static bool Inflate(ByteView in, Bytes& out, size_t maxOutput = kDefaultMaxOutput, std::string* error = nullptr);
  // True when the bytes start with the gzip magic and the deflate method, no flags.
  static bool HasGzipMagic(ByteView data);

  static Bytes Compress(ByteView rawData);
  // Inflates the stream from startIndex to the end; throws GzipError (also for a bad
  // start index) after writing the error to the console (stdout).
  static Bytes Decompress(ByteView zippedData, int32_t startIndex, size_t maxOutput = kDefaultMaxOutput);
  static std::string GZipCompressString(std::optional<std::string_view> rawString);
  static std::string DecompressString(std::optional<std::string_view> zippedString, int32_t startIndex);
};

}  // namespace emberlyn
