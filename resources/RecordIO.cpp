/*
 * Encodes and decodes the binary records. The Put functions append to a string, and Reader takes
 * the same layout back from memory or a file. The typed reads all go through ReadBytes, which
 * checks the bound and advances the position. Once ok_ is false nothing more is read, so a caller
 * may chain reads and test the last result.
 */
#include "resources/RecordIO.h"

#include <cstring>

#include "resources/ResourceNames.h"

namespace vorn::io {

void PutInt32(std::string& out, int32_t v) {
  // Unsigned, so that shifting a negative value is well defined: -1 gives four FF bytes, 258 gives
  // 02 01 00 00.
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void PutInt64(std::string& out, int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Low 7 bits go first, and the high bit marks that more follow: 300 becomes AC 02.
void Put7BitLength(std::string& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void PutString(std::string& out, std::string_view s) {
  Put7BitLength(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

void PutRecord(std::string& out, const VFile& f) {
  PutString(out, f.name);
  PutInt64(out, f.len);
  PutString(out, f.hash);
}

// The bytes are not copied, so they must outlive the reader.
Reader::Reader(const void* data, size_t size)
    : data_(static_cast<const unsigned char*>(data)), size_(static_cast<int64_t>(size)) {}

// The file stays the caller's to close. A negative size, as from a failed measurement, counts as
// empty.
Reader::Reader(std::FILE* file, int64_t size) : file_(file), size_(size < 0 ? 0 : size) {}

bool Reader::ReadBytes(void* dst, size_t n) {
  if (!ok_) return false;
  // Compared as unsigned 64-bit so that a huge n cannot turn negative and pass.
  if (static_cast<uint64_t>(n) > static_cast<uint64_t>(remaining())) return ok_ = false;
  if (n == 0) return true;
  if (data_) {
    std::memcpy(dst, data_ + pos_, n);
  } else if (std::fread(dst, 1, n, file_) != n) {
    return ok_ = false;
  }
  pos_ += static_cast<int64_t>(n);
  return true;
}

bool Reader::ReadInt32(int32_t& v) {
  unsigned char b[4];
  if (!ReadBytes(b, 4)) return false;
  uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  v = static_cast<int32_t>(u);
  return true;
}

bool Reader::ReadInt64(int64_t& v) {
  unsigned char b[8];
  if (!ReadBytes(b, 8)) return false;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
  v = static_cast<int64_t>(u);
  return true;
}

bool Reader::Read7BitLength(uint32_t& v) {
  uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    unsigned char b;
    if (!ReadBytes(&b, 1)) return false;
    // Four bytes carry 28 bits, leaving bits 28 to 30 for the fifth: FF FF FF FF 07 reads as
    // 2147483647.
    if (i == 4 && b > 0x07) return ok_ = false;  // would not fit in a non-negative int32
    result |= uint32_t(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      v = result;
      return true;
    }
  }
  return ok_ = false;
}

bool Reader::ReadString(std::string& s) {
  uint32_t n;
  if (!Read7BitLength(n)) return false;
  // Tested before the resize so that a damaged length cannot ask for a huge allocation.
  if (static_cast<int64_t>(n) > remaining()) return ok_ = false;
  s.resize(n);
  return ReadBytes(s.data(), n);
}

// Fails the reader even when the bytes were all there but a value is bad, so no further record can
// be read. f may then be partly filled.
bool Reader::ReadRecord(VFile& f, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    ok_ = false;
    return false;
  };
  if (!ReadString(f.name) || !ReadInt64(f.len) || !ReadString(f.hash)) return fail("truncated record");
  if (!IsSafeResourceName(f.name)) return fail("bad file name");
  if (f.len < 0) return fail("negative length");
  if (!IsHashText(f.hash)) return fail("bad hash text");
  return true;
}

}  // namespace vorn::io
