#include "net/DESAlgorithmNew.h"

#include <stdexcept>

namespace emberlyn {

namespace {

// FIPS PUB 46-3 tables, 1-based bit positions.
constexpr uint8_t PC1_Table[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                   35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                   46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t LOOP_TABLE[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t PC2_TABLE[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t IP_TABLE[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t E_TABLE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t P_TABLE[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t S_BOXSINGLE[512] = {
    // S1
    14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8, 4, 1,
    14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13,
    // S2
    15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5, 0, 14,
    7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9,
    // S3
    10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1, 13, 6,
    4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12,
    // S4
    7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9, 10, 6,
    9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14,
    // S5
    2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6, 4, 2, 1,
    11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3,
    // S6
    12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8, 9, 14,
    15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13,
    // S7
    4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6, 1, 4,
    11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12,
    // S8
    13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2, 7, 11,
    4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11};
// Undoes IP_TABLE: that table moves bit 58 to place 1, and entry 58 here is 1, which moves it
// back.
constexpr uint8_t IPR_TABLE[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                   38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                   36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                   34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// The output must be a different array from the input, since entries are read after others have
// been written. Table positions start at 1, hence the - 1.
template <size_t N, size_t M>
void Permute(const uint8_t (&table)[N], const uint8_t* in, uint8_t (&out)[M]) {
  static_assert(N == M);
  for (size_t j = 0; j < N; ++j) out[j] = in[table[j] - 1];
}

// Rotates left by s places, so seg[0] takes the old seg[s]. n may be at most 28, the size of the
// buffer.
void Rotate(uint8_t* seg, size_t n, size_t s) {
  uint8_t tmp[28];
  for (size_t i = 0; i < n; ++i) tmp[i] = seg[(i + s) % n];
  for (size_t i = 0; i < n; ++i) seg[i] = tmp[i];
}

// Unpacks bytes to one bit per element. The byte 0x80 sets element 0 when msbFirst is true and
// element 7 when it is false.
void Spread(const uint8_t* bytes, size_t nBytes, uint8_t* bits, bool msbFirst) {
  for (size_t i = 0; i < nBytes * 8; ++i) {
    unsigned shift = msbFirst ? 7 - (i % 8) : i % 8;
    bits[i] = (bytes[i / 8] >> shift) & 1;
  }
}

void Pack(const uint8_t* bits, size_t nBytes, uint8_t* bytes, bool msbFirst) {
  // The bits are OR-ed in below, so old contents must be cleared first.
  for (size_t k = 0; k < nBytes; ++k) bytes[k] = 0;
  for (size_t i = 0; i < nBytes * 8; ++i) {
    unsigned shift = msbFirst ? 7 - (i % 8) : i % 8;
    bytes[i / 8] |= static_cast<uint8_t>(bits[i] << shift);
  }
}

bool IsAlnum(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Upper and lower case digits give the same value, so "1f" and "1F" both stand for 31.
int EscapeDigit(uint16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 0;
}

}  // namespace

void DesCore::SetKey(ByteView key) {
  uint8_t keyBytes[8] = {};
  // Only the first 8 bytes count, and a shorter key is filled up with zero bytes.
  for (size_t i = 0; i < 8 && i < key.size(); ++i) keyBytes[i] = key[i];
  uint8_t K[64];
  Spread(keyBytes, 8, K, options_.msbFirst);
  uint8_t state[56];
  // PC1_Table leaves out every eighth bit. With msbFirst that is the lowest bit of each byte, so
  // the bytes 0x30 and 0x31 give the same round keys.
  Permute(PC1_Table, K, state);
  for (int r = 0; r < 16; ++r) {
    // The halves turn separately and keep their position between rounds, so the round keys must be
    // made in this order.
    Rotate(state, 28, LOOP_TABLE[r]);
    Rotate(state + 28, 28, LOOP_TABLE[r]);
    for (size_t j = 0; j < 48; ++j) subKey_[r][j] = state[PC2_TABLE[j] - 1];
  }
}

uint32_t DesCore::F(uint32_t half, const std::array<uint8_t, 48>& key) const {
  // `half` holds bits 0..31 in bits 0..31 of the word.
  uint8_t bits[48];
  for (size_t j = 0; j < 48; ++j) bits[j] = ((half >> (E_TABLE[j] - 1)) & 1) ^ key[j];
  uint8_t sOut[32];
  for (int g = 0; g < 8; ++g) {
    const uint8_t* b = bits + 6 * g;
    int row = 2 * b[0] + b[5];
    int col = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
    uint8_t v = S_BOXSINGLE[64 * g + 16 * row + col];
    for (int k = 0; k < 4; ++k) sOut[4 * g + k] = options_.msbFirst ? (v >> (3 - k)) & 1 : (v >> k) & 1;
  }
  uint32_t out = 0;
  for (size_t j = 0; j < 32; ++j) out |= uint32_t(sOut[P_TABLE[j] - 1]) << j;
  return out;
}

// Works in place on exactly 8 bytes, and needs SetKey to have been called for the round keys to
// mean anything.
void DesCore::Crypt(uint8_t* block8, bool decrypt) const {
  uint8_t in[64], m[64];
  Spread(block8, 8, in, options_.msbFirst);
  Permute(IP_TABLE, in, m);
  uint32_t L = 0, R = 0;
  for (size_t j = 0; j < 32; ++j) {
    L |= uint32_t(m[j]) << j;
    R |= uint32_t(m[32 + j]) << j;
  }
  if (!decrypt) {
    for (int r = 0; r < 16; ++r) {
      uint32_t nl = R;
      R = L ^ F(R, subKey_[r]);
      L = nl;
    }
  } else if (!options_.swapHalves) {
    // Without the swap, the halves arrive just as encryption left them, so each round is undone
    // directly: the old R is the present L, and the old L is F of that, XOR-ed with the present R.
    for (int r = 15; r >= 0; --r) {
      uint32_t nl = F(L, subKey_[r]) ^ R;
      R = L;
      L = nl;
    }
  } else {
    // Standard DES: the same network with the round keys reversed.
    for (int r = 15; r >= 0; --r) {
      // The swap at the end of encryption makes the halves arrive exchanged, so the forward step
      // itself undoes a round.
      uint32_t nl = R;
      R = L ^ F(R, subKey_[r]);
      L = nl;
    }
  }
  uint32_t first = L, second = R;
  // Encryption and decryption must use the same setting here, because the choice of decryption
  // loop above depends on it.
  if (options_.swapHalves) std::swap(first, second);
  for (size_t j = 0; j < 32; ++j) {
    m[j] = (first >> j) & 1;
    m[32 + j] = (second >> j) & 1;
  }
  uint8_t out[64];
  Permute(IPR_TABLE, m, out);
  Pack(out, 8, block8, options_.msbFirst);
}

template <class T>
void DesCopy::Copy(const std::vector<T>& src, int32_t srcIndex, std::vector<T>& dst, int32_t dstIndex, int32_t count) {
  if (srcIndex < 0 || dstIndex < 0 || count < 0) throw std::invalid_argument("DesCopy.Copy: negative index or count");
  if (size_t(srcIndex) + size_t(count) > src.size() || size_t(dstIndex) + size_t(count) > dst.size())
    throw std::invalid_argument("DesCopy.Copy: array too short");
  for (int32_t i = 0; i < count; ++i) dst[size_t(dstIndex + i)] = src[size_t(srcIndex + i)];
}
template void DesCopy::Copy<uint8_t>(const std::vector<uint8_t>&, int32_t, std::vector<uint8_t>&, int32_t, int32_t);
template void DesCopy::Copy<char>(const std::vector<char>&, int32_t, std::vector<char>&, int32_t, int32_t);

// Shifts right and fills with zeros, even for negative values: -1 by 28 gives 15. Only the low
// five bits of pos count, so 33 shifts by 1.
int32_t DesCopy::MoveByte(int32_t value, int32_t pos) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) >> (pos & 31));
}

Bytes DESAlgorithmNew::Utf8ToUtf16Le(std::string_view s) {
  Bytes out;
  out.reserve(s.size() * 2);
  auto put = [&](uint32_t u) {
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  };
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<uint8_t>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80; };
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF && cont(1)) {
      cp = (uint32_t(c & 0x1F) << 6) | (s[i + 1] & 0x3F);
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
      uint32_t v = (uint32_t(c & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        n = 3;
      }
    } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      uint32_t v = (uint32_t(c & 0x07) << 18) | (uint32_t(s[i + 1] & 0x3F) << 12) | (uint32_t(s[i + 2] & 0x3F) << 6) |
                   (s[i + 3] & 0x3F);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        cp = v;
        n = 4;
      }
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::string DESAlgorithmNew::Utf16LeToUtf8(ByteView b) {
  std::string out;
  auto put = [&](uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  };
  size_t n = b.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = b[2 * i] | (uint32_t(b[2 * i + 1]) << 8);
    // The last unit has no partner to read, so a high surrogate there falls through and becomes
    // U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      uint32_t u2 = b[2 * i + 2] | (uint32_t(b[2 * i + 3]) << 8);
      if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
        put(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
        // Skips the low surrogate, which has been used up; the loop steps past the high one.
        ++i;
        continue;
      }
    }
    put(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  // An odd last byte is half a unit and shows up as one U+FFFD.
  if (b.size() % 2) put(0xFFFD);
  return out;
}

std::string DESAlgorithmNew::encode(std::string_view key, ByteView dataIn) {
  core_.SetKey(AsBytes(key));
  Bytes data(dataIn.begin(), dataIn.end());
  // Fills the last block with zero bytes: 10 bytes grow to 16, while 8 stay 8 and 0 stay 0. The
  // original length is not recorded.
  data.resize((data.size() + 7) / 8 * 8, 0);
  for (size_t i = 0; i < data.size(); i += 8) core_.EncryptBlock(data.data() + i);
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    // A cipher byte equal to '%' is escaped too, so in the output a '%' is always the start of an
    // escape.
    if (IsAlnum(b)) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += HEXCODE[b / 16];
      out += HEXCODE[b % 16];
    }
  }
  return out;
}

Bytes DESAlgorithmNew::decode(std::string_view key, std::string_view data) {
  core_.SetKey(AsBytes(key));
  // The text is read per UTF-16 unit, so a non-ASCII character counts as one character.
  std::vector<uint16_t> units;
  const Bytes le = Utf8ToUtf16Le(data);
  units.reserve(le.size() / 2);
  for (size_t i = 0; i + 1 < le.size(); i += 2) units.push_back(uint16_t(le[i] | (le[i + 1] << 8)));
  Bytes bytes;
  bytes.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t c = units[i];
    // A letter or digit stands for itself; any other unit opens an escape and uses up the two
    // units after it.
    if (IsAlnum(c)) {
      bytes.push_back(static_cast<uint8_t>(c));
    } else {
      if (i + 2 >= units.size()) throw std::invalid_argument("DecodePwd: escape cut off");
      // For "%1F" this is 16 * 1 + 15 = 31.
      bytes.push_back(static_cast<uint8_t>(16 * EscapeDigit(units[i + 1]) + EscapeDigit(units[i + 2])));
      i += 2;
    }
  }
  // Checked before decrypting, since DecryptBlock works on 8 bytes at a time and would run past
  // the end of a partial block.
  if (bytes.size() % 8 != 0) throw std::invalid_argument("DecodePwd: not a whole number of blocks");
  for (size_t i = 0; i < bytes.size(); i += 8) core_.DecryptBlock(bytes.data() + i);
  return bytes;
}

std::string DESAlgorithmNew::EncodePwd(std::optional<std::string_view> sourcePwd,
                                       std::optional<std::string_view> securityKey) {
  // A missing argument throws, but an empty password is accepted and encodes to an empty string.
  if (!sourcePwd || !securityKey) throw std::invalid_argument("EncodePwd: null argument");
  // Each ASCII character takes two bytes, so four fill one block and a fifth starts a second one.
  return encode(*securityKey, Utf8ToUtf16Le(*sourcePwd));
}

std::string DESAlgorithmNew::DecodePwd(std::optional<std::string_view> pwd,
                                       std::optional<std::string_view> securityKey) {
  if (!pwd || !securityKey) throw std::invalid_argument("DecodePwd: null argument");
  // The zero bytes added by encode come back as NUL characters and are stripped next; NULs that
  // ended the source text go with them.
  std::string text = Utf16LeToUtf8(decode(*securityKey, *pwd));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string DESAlgorithmNew::replaceAll(std::string_view src, std::string_view regex, std::string_view replacement) {
  if (regex.empty()) return std::string(src);
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = src.find(regex, pos);
    if (hit == std::string_view::npos) break;
    out.append(src, pos, hit - pos);
    out.append(replacement);
    pos = hit + regex.size();
  }
  out.append(src, pos);
  return out;
}

}  // namespace emberlyn
