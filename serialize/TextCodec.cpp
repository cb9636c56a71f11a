/*
 * Converts between UTF-8 bytes and code points, with DecodeOne as the single place that judges
 * whether a sequence is valid. SanitizeUtf8 and ToCodePoints step through their input by the
 * length it reports, and AppendUtf8 does the reverse encoding. Bad input turns into kReplacement
 * and decoding goes on behind it.
 */
#include "serialize/TextCodec.h"

namespace emberlyn::textcodec {

// On a bad sequence, used covers just the bytes that were still valid, so the caller resumes at
// the offending one. E2 82 41 gives U+FFFD with used 2, and 41 is then decoded as "A".
char32_t DecodeOne(const uint8_t* p, size_t n, size_t& used) {
  const uint8_t b0 = p[0];
  used = 1;
  if (b0 < 0x80) return b0;
  size_t len;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only encode values below 0x80, which have a one-byte
  // form.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    // A smaller second byte would encode a value below 0x800 in three bytes, an overlong form.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    // Keeps the result at or below 0x10FFFF.
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= n) return kReplacement;
    const uint8_t b = p[i];
    const uint8_t l = (i == 1) ? lo : 0x80;
    const uint8_t h = (i == 1) ? hi : 0xBF;
    if (b < l || b > h) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
    used = i + 1;
  }
  return cp;
}

std::string SanitizeUtf8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] < 0x80) ++i;
  bool valid = true;
  for (size_t j = i; j < n;) {
    size_t used;
    if (p[j] < 0x80) {
      ++j;
      continue;
    }
    char32_t cp = DecodeOne(p + j, n - j, used);
    // A genuine U+FFFD in the input (EF BF BD) also decodes to kReplacement and must not count as
    // an error. Testing used == 3 first keeps p[j + 2] inside the buffer.
    if (cp == kReplacement && !(used == 3 && p[j] == 0xEF && p[j + 1] == 0xBF && p[j + 2] == 0xBD)) {
      valid = false;
      break;
    }
    j += used;
  }
  if (valid) return std::string(reinterpret_cast<const char*>(p), n);
  // The leading ASCII run is copied whole, and the loop carries on from i.
  std::string out(reinterpret_cast<const char*>(p), i);
  out.reserve(n + 8);
  while (i < n) {
    size_t used;
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i++]));
      continue;
    }
    AppendUtf8(out, DecodeOne(p + i, n - i, used));
    i += used;
  }
  return out;
}

std::u32string ToCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    size_t used;
    out.push_back(DecodeOne(p + i, n - i, used));
    i += used;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace emberlyn::textcodec
