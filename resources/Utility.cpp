/*
 * Computes CRC-32 and MD5 digests and writes them as lower-case hex. Streams are hashed in 64 KiB
 * blocks, so memory use does not grow with their size, while text and byte vectors go in as one
 * piece. The Verify functions hash the text again and compare the digits ignoring case.
 */
#include "resources/Utility.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

#include "resources/CRC32.h"
#include "resources/ResourceNames.h"

namespace vorn {
namespace {

// Lets unique_ptr free the OpenSSL context on every way out of the MD5 functions.
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Ends the digest: ctx takes no more data until it is initialized again. For MD5, n becomes 16,
// which gives 32 digits.
std::string Md5Finish(EVP_MD_CTX* ctx) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, out, &n);
  return Utility::ToHash(out, n);
}

}  // namespace

std::string Utility::GetCRC32Hash(std::istream& stream) {
  CRC32 crc;
  char buf[65536];
  while (stream) {
    stream.read(buf, sizeof buf);
    // The last block is usually short, and reading it also ends the loop: 65636 bytes arrive as
    // 65536 and then 100. An empty stream gives the hash of no bytes.
    std::streamsize got = stream.gcount();
    if (got <= 0) break;
    crc.HashCore(buf, static_cast<size_t>(got));
  }
  return Crc32Text(crc.value());
}

std::string Utility::GetCRC32Hash(const std::vector<uint8_t>& bytes) {
  return Crc32Text(CRC32::Compute(bytes.data(), bytes.size()));
}

std::string Utility::GetCRC32Hash(std::string_view text) { return Crc32Text(CRC32::Compute(text.data(), text.size())); }

std::optional<std::string> Utility::GetCRC32HashOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string h = GetCRC32Hash(in);
  // Only bad() tells a read error here, because reaching the end normally sets the fail bit as
  // well.
  if (in.bad()) return std::nullopt;
  return h;
}

uint32_t Utility::GetCrc(const std::vector<uint8_t>& bytes) { return CRC32::Compute(bytes.data(), bytes.size()); }

std::string Utility::GetMD5Hash(std::istream& stream) {
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  char buf[65536];
  while (stream) {
    stream.read(buf, sizeof buf);
    std::streamsize got = stream.gcount();
    if (got <= 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(got));
  }
  return Md5Finish(ctx.get());
}

std::string Utility::GetMD5Hash(std::string_view text) {
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  EVP_DigestUpdate(ctx.get(), text.data(), text.size());
  return Md5Finish(ctx.get());
}

bool Utility::VerifyCrc32Hash(std::string_view text, std::string_view hash) {
  return EqualsIgnoreCase(GetCRC32Hash(text), hash);
}

bool Utility::VerifyMd5Hash(std::string_view text, std::string_view hash) {
  return EqualsIgnoreCase(GetMD5Hash(text), hash);
}

// High half of each byte first, leading zeros kept: 0x0F becomes "0f", so the text is exactly
// twice size.
std::string Utility::ToHash(const uint8_t* bytes, size_t size) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    s.push_back(hex[bytes[i] >> 4]);
    s.push_back(hex[bytes[i] & 0xF]);
  }
  return s;
}

}  // namespace vorn
