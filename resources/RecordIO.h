#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "resources/VFile.h"

namespace vorn::io {

// Little-endian scalars and 7-bit length-prefixed strings, the encoding of "ver" and "res".
void PutInt32(std::string& out, int32_t v);
void PutInt64(std::string& out, int64_t v);
void Put7BitLength(std::string& out, uint32_t v);
void PutString(std::string& out, std::string_view s);
void PutRecord(std::string& out, const VFile& f);  // name, len, hash

// Smallest valid record: 1-byte name length + 1 name byte, int64 len, 1-byte length + 8 hash digits.
inline constexpr int64_t kMinRecordBytes = 1 + 1 + 8 + 1 + 8;

// A bounded reader over a memory range or an open file. Every read checks the bytes present;
// a failed read leaves the reader failed and all later reads fail too.
class Reader {
 public:
  // Memory range.
  Reader(const void* data, size_t size);
  // Open file from its current position; size = bytes left in the file.
  Reader(std::FILE* file, int64_t size);

  bool ReadBytes(void* dst, size_t n);
  bool ReadInt32(int32_t& v);
  bool ReadInt64(int64_t& v);
  bool Read7BitLength(uint32_t& v);  // at most 5 bytes, value fits in int32
  bool ReadString(std::string& s);   // length bounded by the bytes present
  // name, len, hash; checks the name (safe relative path), len >= 0 and the hash text.
  bool ReadRecord(VFile& f, std::string* why);

  int64_t remaining() const { return size_ - pos_; }
  int64_t position() const { return pos_; }
  bool ok() const { return ok_; }

 private:
  const unsigned char* data_ = nullptr;
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace vorn::io
