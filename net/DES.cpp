#include "net/DES.h"

#include <mutex>
#include <stdexcept>

#include "net/DESAlgorithmNew.h"

namespace emberlyn {

namespace {

struct DesState {
  std::mutex mu;
  std::optional<Bytes> key;
  std::optional<Bytes> iv;
};
DesState& State() {
  static DesState s;
  return s;
}

void CheckEight(ByteView b, const char* what) {
  if (b.size() != 8) throw std::invalid_argument(std::string(what) + " must be 8 bytes");
}

DesCore MakeCore(ByteView key) {
  CheckEight(key, "DES key");
  DesCore core(DesCore::Options{true, true});
  core.SetKey(key);
  return core;
}

Bytes CbcEncrypt(ByteView key, ByteView iv, ByteView plain) {
  DesCore core = MakeCore(key);
  CheckEight(iv, "DES IV");
  // The padding is 1 to 8 bytes, never 0: 5 bytes get three bytes of value 3, and 8 bytes get a
  // full block of 8s. Decryption can therefore always read the count from the last byte.
  size_t pad = 8 - plain.size() % 8;
  Bytes data(plain.begin(), plain.end());
  data.insert(data.end(), pad, static_cast<uint8_t>(pad));
  uint8_t chain[8];
  for (int i = 0; i < 8; ++i) chain[i] = iv[i];
  for (size_t off = 0; off < data.size(); off += 8) {
    // Mixing in the previous cipher block, or the IV for the first, must come before the block is
    // encrypted.
    for (int i = 0; i < 8; ++i) data[off + i] ^= chain[i];
    core.EncryptBlock(data.data() + off);
    for (int i = 0; i < 8; ++i) chain[i] = data[off + i];
  }
  return data;
}

Bytes CbcDecrypt(ByteView key, ByteView iv, ByteView cipher) {
  DesCore core = MakeCore(key);
  CheckEight(iv, "DES IV");
  if (cipher.empty() || cipher.size() % 8 != 0) throw std::runtime_error("DES: input is not a whole number of blocks");
  Bytes data(cipher.begin(), cipher.end());
  uint8_t chain[8], next[8];
  for (int i = 0; i < 8; ++i) chain[i] = iv[i];
  for (size_t off = 0; off < data.size(); off += 8) {
    for (int i = 0; i < 8; ++i) next[i] = data[off + i];
    core.DecryptBlock(data.data() + off);
    for (int i = 0; i < 8; ++i) {
      data[off + i] ^= chain[i];
      chain[i] = next[i];
    }
  }
  uint8_t pad = data.back();
  if (pad < 1 || pad > 8) throw std::runtime_error("DES: bad padding");
  for (size_t i = data.size() - pad; i < data.size(); ++i)
    if (data[i] != pad) throw std::runtime_error("DES: bad padding");
  data.erase(data.end() - pad, data.end());
  return data;
}

// Copies both values under one lock, so the caller can work on them after another thread changes
// or clears the state.
std::pair<std::optional<Bytes>, std::optional<Bytes>> Current() {
  std::lock_guard lk(State().mu);
  return {State().key, State().iv};
}

}  // namespace

// Gives the raw key bytes as a string, empty when no key is set.
std::string DES::StringKey() {
  auto k = ByteKey();
  return std::string(k.begin(), k.end());
}
void DES::SetStringKey(std::string_view key) { SetByteKey(AsBytes(key)); }
Bytes DES::ByteKey() {
  std::lock_guard lk(State().mu);
  return State().key.value_or(Bytes{});
}
void DES::SetByteKey(ByteView key) {
  // The length is checked before this point, so a rejected key leaves the old one in place.
  CheckEight(key, "DES key");
  std::lock_guard lk(State().mu);
  State().key = Bytes(key.begin(), key.end());
}
Bytes DES::IV() {
  std::lock_guard lk(State().mu);
  return State().iv.value_or(Bytes{});
}
void DES::SetIV(ByteView iv) {
  CheckEight(iv, "DES IV");
  std::lock_guard lk(State().mu);
  State().iv = Bytes(iv.begin(), iv.end());
}
void DES::ClearKeyAndIV() {
  std::lock_guard lk(State().mu);
  State().key.reset();
  State().iv.reset();
}

std::optional<Bytes> DES::Encrypt(std::optional<ByteView> key, std::optional<ByteView> iv,
                                  std::optional<std::string_view> input) {
  if (!key || !iv || !input) return std::nullopt;
  return CbcEncrypt(*key, *iv, AsBytes(*input));
}
std::optional<Bytes> DES::Encrypt(std::string_view input) {
  auto [k, v] = Current();
  if (!k || !v) return std::nullopt;
  // The views point into the local copies, which outlive the call.
  return Encrypt(ByteView(*k), ByteView(*v), input);
}
std::optional<Bytes> DES::Encrypt(ByteView input) { return Encrypt(AsText(input)); }
// Uses the given key with the stored IV; the stored key plays no part, but an unset IV still gives
// nullopt.
std::optional<Bytes> DES::Encrypt(std::string_view key, std::string_view input) {
  auto [k, v] = Current();
  if (!v) return std::nullopt;
  return Encrypt(AsBytes(key), ByteView(*v), input);
}

std::optional<std::string> DES::Decrypt(std::optional<ByteView> key, std::optional<ByteView> iv,
                                        std::optional<ByteView> input) {
  if (!key || !iv || !input) return std::nullopt;
  Bytes plain = CbcDecrypt(*key, *iv, *input);
  return std::string(plain.begin(), plain.end());
}
std::optional<std::string> DES::Decrypt(ByteView input) {
  auto [k, v] = Current();
  if (!k || !v) return std::nullopt;
  return Decrypt(ByteView(*k), ByteView(*v), input);
}
std::optional<std::string> DES::Decrypt(std::string_view key, ByteView input) {
  auto [k, v] = Current();
  if (!v) return std::nullopt;
  return Decrypt(AsBytes(key), ByteView(*v), input);
}

// The string holds raw cipher bytes, which may include zeros and need not be valid text.
std::optional<std::string> DES::EncryptString(std::string_view input) {
  auto c = Encrypt(input);
  if (!c) return std::nullopt;
  return std::string(c->begin(), c->end());
}

}  // namespace emberlyn
