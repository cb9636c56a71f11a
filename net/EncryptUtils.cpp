#include "net/EncryptUtils.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/files/ScriptFiles.h"
#include "net/Base64.h"
#include "net/Bytes.h"
#include "net/DESAlgorithmNew.h"
#include "net/MD5Utils.h"
#include "net/WireLog.h"

namespace emberlyn {

namespace {

// Lets unique_ptr release the OpenSSL context on each early return or throw.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

const EVP_CIPHER* AesEcbFor(size_t keyLen) {
  switch (keyLen) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      throw std::invalid_argument("AES key must be 16, 24 or 32 bytes");
  }
}

// ECB takes no IV, hence the null argument to the init call. Failures throw, and the two public
// callers turn them into nullopt.
Bytes AesEcb(ByteView key, ByteView in, bool encrypt) {
  const EVP_CIPHER* cipher = AesEcbFor(key.size());
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
    throw std::runtime_error("AES init failed");
  // With padding on, encryption adds 1 to 16 bytes: 5 bytes become 16, and 16 become 32.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
  // The spare 32 bytes leave room for the padding block; the buffer is cut to the real length at
  // the end.
  Bytes out(in.size() + 32);
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, in.data(), static_cast<int>(in.size())) != 1)
    throw std::runtime_error("AES update failed");
  // Writes behind what the update produced: for 20 bytes encrypted, n1 is 16 and n2 is 16. When
  // decrypting, a length that is not a multiple of 16 fails here, as a wrong key usually does.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
    throw std::runtime_error(encrypt ? "AES final failed" : "AES bad padding or length");
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

}  // namespace

std::optional<std::string> EncryptUtils::GetFileMd5(const std::string& fileNme) {
  // Only a regular file is read: a FIFO or a device would never end.
  std::string why;
  std::FILE* f = engine::OpenRegularFile(fileNme, &why);
  if (!f) {
    wirelog::Error("GetFileMd5() fail, error:" + why);
    return std::nullopt;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, &std::fclose);
  std::unique_ptr<EVP_MD_CTX, MdFree> md(EVP_MD_CTX_new());
  if (!md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1) {
    wirelog::Error("GetFileMd5() fail, error:MD5 init failed");
    return std::nullopt;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) EVP_DigestUpdate(md.get(), buf, n);
  if (std::ferror(f)) {
    wirelog::Error("GetFileMd5() fail, error:" + std::string(std::strerror(errno)));
    return std::nullopt;
  }
  uint8_t digest[16];
  unsigned int len = 0;
  EVP_DigestFinal_ex(md.get(), digest, &len);
  return MD5Utils::ToHex(ByteView(digest, len));
}

std::string EncryptUtils::HashToMD5Hex(std::string_view sourceStr) { return MD5Utils::Encrypt(AsBytes(sourceStr)); }

std::string EncryptUtils::EncodePwd(std::optional<std::string_view> pwd, std::optional<std::string_view> key) {
  DESAlgorithmNew des;
  return des.EncodePwd(pwd, key);
}

std::string EncryptUtils::EncodeBase64(std::string_view source) { return Base64Encode(AsBytes(source)); }

std::string EncryptUtils::DecodeBase64(std::string_view source) {
  Bytes b = Base64Decode(source);
  // Built from a range, so zero bytes in the decoded data are kept.
  return std::string(b.begin(), b.end());
}

std::optional<std::string> EncryptUtils::EncryptStr(std::optional<std::string_view> value,
                                                    std::optional<std::string_view> key) {
  try {
    // Thrown inside the try so that a null argument takes the same log-and-nullopt path as a bad
    // key length.
    if (!value || !key) throw std::invalid_argument("null argument");
    return Base64Encode(AesEcb(AsBytes(*key), AsBytes(*value), true));
  } catch (const std::exception& e) {
    wirelog::Error(std::string("EncryptStr fail, error:") + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> EncryptUtils::DecryptStr(std::optional<std::string_view> value,
                                                    std::optional<std::string_view> key) {
  try {
    if (!value || !key) throw std::invalid_argument("null argument");
    Bytes cipher = Base64Decode(*value);
    Bytes plain = AesEcb(AsBytes(*key), cipher, false);
    return std::string(plain.begin(), plain.end());
  } catch (const std::exception& e) {
    wirelog::Error(std::string("DecryptStr fail, error:") + e.what());
    return std::nullopt;
  }
}

}  // namespace emberlyn
