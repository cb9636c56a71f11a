/*
 * Writes and reads values as lines of text in a byte buffer, each line holding a name, a ':' and
 * the value. Writers put the name out first, then the formatted or escaped value, and close with
 * the line end. Readers skip to the next ':' and take tokens from there; they ignore the name they
 * are given, so values must be read in the order they were written. Both sides share one position
 * and size, and the readers also share a token buffer and an end-of-line flag that keeps a
 * multi-part value within its own line.
 */
#include "serialize/CSerialzieTextStream.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "serialize/StreamGrowth.h"
#include "serialize/TextCodec.h"

namespace emberlyn {

namespace {
// Sizes and positions are kept in 32-bit fields, so arithmetic is done in 64 bits and checked
// against this limit before it is narrowed.
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Formats with at most `precision` significant digits, independent of the locale. Plain notation
// gives way to an exponent for large or tiny values: 1e10f with 7 digits gives "1e+10", stored as
// "1E+10".
template <class F>
std::string FormatGeneral(F v, int precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  std::string out(buf, res.ptr);
  for (char& c : out) {
    if (c == 'e') c = 'E';
  }
  return out;
}

// Returns 0 for empty, malformed or out-of-range text, and also when anything is left over after
// the number, as in "1.5x". The words written for NaN and infinity are accepted by from_chars and
// so read back.
template <class F>
F ParseFloating(std::string_view s) {
  s = Trim(s);
  if (s.empty()) return 0;
  bool negate = false;
  // from_chars takes a '-' but no '+', so the sign is handled here. A second sign is refused,
  // since from_chars would otherwise accept the rest of "+-5".
  if (s.front() == '+' || s.front() == '-') {
    negate = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || s.front() == '-') return 0;
  }
  F v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return 0;
  return negate ? -v : v;
}
}  // namespace

CSerialzieTextStream::CSerialzieTextStream(SerializeType arType)
    : m_arType(arType), m_bLittleByte(std::endian::native == std::endian::little) {}

CSerialzieTextStream::CSerialzieTextStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize)
    : m_arType(arType), m_bLittleByte(std::endian::native == std::endian::little) {
  if (nBufSize < 0) nBufSize = 0;
  if (nBufSize > kMaxSize) throw std::length_error("CSerialzieTextStream: buffer too large");
  // The storage starts out zeroed, so a null buffer with a positive size gives that many zero
  // bytes. The caller's buffer is copied and need not outlive the constructor.
  m_pData = std::make_unique<uint8_t[]>(static_cast<size_t>(nBufSize));
  if (buffer != nullptr && nBufSize > 0) std::memcpy(m_pData.get(), buffer, static_cast<size_t>(nBufSize));
  m_nSize = m_nSizeMax = static_cast<int32_t>(nBufSize);
}

// Only ever enlarges the storage. The first m_nSize bytes are carried over; size and position do
// not change.
void CSerialzieTextStream::reserve(int64_t nSizeMax) {
  if (m_nSizeMax >= nSizeMax) return;
  if (nSizeMax > kMaxSize) throw std::length_error("CSerialzieTextStream: size too large");
  auto fresh = std::make_unique<uint8_t[]>(static_cast<size_t>(nSizeMax));
  if (m_nSize > 0) std::memcpy(fresh.get(), m_pData.get(), static_cast<size_t>(m_nSize));
  m_pData = std::move(fresh);
  m_nSizeMax = static_cast<int32_t>(nSizeMax);
}

// Room is measured from the position, not from the size, so overwriting earlier bytes does not
// enlarge the storage.
void CSerialzieTextStream::auto_grow(int64_t nGrowSize) {
  if (nGrowSize <= 0 || static_cast<int64_t>(m_nPos) + nGrowSize <= m_nSizeMax) return;
  reserve(detail::NextStreamCapacity(m_nPos, nGrowSize, m_nSizeMax));
}

// Base of all writing here. Growth may replace the storage, so `p` must not point into this
// stream's own buffer, and m_pData is read only after auto_grow.
void CSerialzieTextStream::PushBytes(const void* p, int64_t n) {
  if (n <= 0) return;
  auto_grow(n);
  // A position past the size leaves a gap that becomes zeros: with size 4 and position 10, bytes 4
  // to 9 are cleared before the new data goes in at 10.
  if (m_nPos > m_nSize) std::memset(m_pData.get() + m_nSize, 0, static_cast<size_t>(m_nPos - m_nSize));
  std::memcpy(m_pData.get() + m_nPos, p, static_cast<size_t>(n));
  m_nPos += static_cast<int32_t>(n);
  if (m_nPos > m_nSize) m_nSize = m_nPos;
}

// ---- tokenizer ----

void CSerialzieTextStream::push_temp(uint8_t ch) {
  if (m_nStringLen >= m_nStringMaxLen) {
    // Capacity grows by half each time, 32, 48, 72 and so on, so long tokens are not copied for
    // every byte.
    const int64_t cap = m_nStringMaxLen == 0 ? 32 : static_cast<int64_t>(m_nStringMaxLen) * 3 / 2;
    if (cap > kMaxSize) throw std::length_error("CSerialzieTextStream: token too long");
    auto fresh = std::make_unique<uint8_t[]>(static_cast<size_t>(cap));
    if (m_nStringLen > 0) std::memcpy(fresh.get(), m_pTempString.get(), static_cast<size_t>(m_nStringLen));
    m_pTempString = std::move(fresh);
    m_nStringMaxLen = static_cast<int32_t>(cap);
  }
  m_pTempString[m_nStringLen++] = ch;
}

// Trims trailing blanks, but never below m_nKeepLen, the length just after the last escaped byte.
// For the input a, backslash, blank, blank the buffer holds "a" and two blanks with m_nKeepLen 2,
// so the result is "a" and one blank.
std::string CSerialzieTextStream::temp_string() const {
  int32_t n = m_nStringLen;
  while (n > m_nKeepLen && m_pTempString[n - 1] == ' ') --n;
  if (n <= 0) return {};
  return textcodec::SanitizeUtf8(m_pTempString.get(), static_cast<size_t>(n));
}

// Moves the position just past the next ':'. The scan does not stop at line ends, so unread parts
// of the previous line are swallowed into the returned name, which the ReadValue and ReadArray
// methods discard.
std::string CSerialzieTextStream::readHeadstring() {
  m_bEndLine = false;
  clear_temp();
  const uint8_t* d = m_pData.get();
  int64_t pos = m_nPos;
  while (pos < m_nSize && (d[pos] == ' ' || d[pos] == '\t')) ++pos;
  while (pos < m_nSize && d[pos] != ':') push_temp(d[pos++]);
  if (pos < m_nSize) {
    ++pos;  // the ':'
  } else {
    // With no ':' left the position ends up at the end of the data, so the value read next is
    // empty and takes its default.
    m_bShortRead = true;
  }
  m_nPos = static_cast<int32_t>(pos);
  return temp_string();
}

// Treats CR LF as one line end, as well as a lone CR or LF. The position moves only when the
// result is true.
bool CSerialzieTextStream::trySkipEnter(int64_t& nPos) const {
  if (nPos >= m_nSize) return false;
  if (m_pData[nPos] == '\r') {
    ++nPos;
    if (nPos < m_nSize && m_pData[nPos] == '\n') ++nPos;
    return true;
  }
  if (m_pData[nPos] == '\n') {
    ++nPos;
    return true;
  }
  return false;
}

// Skips from a "//" through the end of its line (LF, CR LF or a lone CR).
void CSerialzieTextStream::SkipComment(int64_t& pos) const {
  while (pos < m_nSize) {
    if (trySkipEnter(pos)) return;
    ++pos;
  }
}

// Counts the separators from the position to the line end without moving it, so "1,2,3" gives 2.
// An escaped separator is stepped over together with its backslash and does not count.
int32_t CSerialzieTextStream::countValue() const {
  const uint8_t* d = m_pData.get();
  int32_t count = 0;
  int64_t pos = m_nPos;
  while (pos < m_nSize) {
    const uint8_t ch = d[pos];
    if (ch == '\r' || ch == '\n') break;
    if (ch == '\\') {
      pos += 2;
      continue;
    }
    if (ch == '/' && pos + 1 < m_nSize && d[pos + 1] == '/') {
      SkipComment(pos);
      continue;
    }
    if (ch == ',' || ch == ';') ++count;
    ++pos;
  }
  return count;
}

// Reads one token and leaves the position after the separator or line end that closed it. Tabs and
// leading blanks are dropped unless escaped; m_bEndLine tells the caller that the line is used up.
std::string CSerialzieTextStream::readString() {
  m_bEndLine = false;
  clear_temp();
  const uint8_t* d = m_pData.get();
  int64_t pos = m_nPos;
  while (pos < m_nSize) {
    const uint8_t ch = d[pos];
    if (ch == '\t') {
      ++pos;
    } else if (ch == ' ') {
      if (m_nStringLen > 0) push_temp(ch);
      ++pos;
    } else if (ch == '\\') {
      ++pos;
      if (pos < m_nSize) {
        push_temp(d[pos++]);
        // Marks everything up to here as protected, so that an escaped blank survives the trimming
        // in temp_string.
        m_nKeepLen = m_nStringLen;
      }
    } else if (ch == '/' && pos + 1 < m_nSize && d[pos + 1] == '/') {
      SkipComment(pos);
    } else if (ch == ',' || ch == ';') {
      ++pos;
      // Separators ahead of the first token byte are skipped, so ",,5" yields "5" and empty items
      // never come back as tokens.
      if (m_nStringLen > 0) break;
    } else if (ch == '\r' || ch == '\n') {
      trySkipEnter(pos);
      m_bEndLine = true;
      break;
    } else {
      push_temp(ch);
      ++pos;
    }
  }
  m_nPos = static_cast<int32_t>(pos);
  return temp_string();
}

// Gives an empty text once the line has ended, so a short record cannot take bytes from the next
// one. For "p:1,2" and a line end, a vector gets x 1, y 2 and z 0.
std::string CSerialzieTextStream::NextComponent() {
  if (m_bEndLine || m_nPos >= m_nSize) return {};
  return readString();
}

// ---- writing ----

void CSerialzieTextStream::WriteHeader(std::string_view strHeader) {
  // One byte per UTF-16 unit of the name: its low eight bits.
  std::string bytes;
  bytes.reserve(strHeader.size() + 1);
  bool ascii = true;
  for (char c : strHeader) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  // Pure ASCII names are copied as they are. The name is not escaped, so it must not contain a
  // ':', where the reader would end it.
  if (ascii) {
    bytes.assign(strHeader);
  } else {
    // Other names are decoded first, so U+00E9 becomes the single byte E9 instead of its two UTF-8
    // bytes. Code points from 0x10000 up give two bytes, one for each surrogate.
    for (char32_t cp : textcodec::ToCodePoints(strHeader)) {
      if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        bytes.push_back(static_cast<char>((0xD800 + (v >> 10)) & 0xFF));
        bytes.push_back(static_cast<char>((0xDC00 + (v & 0x3FF)) & 0xFF));
      } else {
        bytes.push_back(static_cast<char>(cp & 0xFF));
      }
    }
  }
  bytes.push_back(':');
  PushBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// With bCheck false the text goes out untouched, which lets numeric writers use ',' and ';' as
// real separators. With bCheck true, text from outside is escaped so that readString returns it as
// one token.
void CSerialzieTextStream::push_string(std::string_view strValue, bool bCheck) {
  if (strValue.empty()) return;
  if (!bCheck) {
    PushBytes(strValue.data(), static_cast<int64_t>(strValue.size()));
    return;
  }
  std::string out;
  out.reserve(strValue.size() + 8);
  const size_t n = strValue.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = strValue[i];
    // Separators, escapes, comment starts and line ends would end or change the token; tabs are
    // dropped and blanks at either end trimmed unless escaped.
    const bool escape = c == ';' || c == ',' || c == '\\' || c == '/' || c == '\r' || c == '\n' || c == '\t' ||
                        (c == ' ' && (i == 0 || i + 1 == n));
    // Escaping the outermost blank is enough: after a first escaped blank the token is no longer
    // empty, so further blanks are kept, and a last escaped blank protects those before it through
    // m_nKeepLen.
    if (escape) out.push_back('\\');
    out.push_back(c);
  }
  PushBytes(out.data(), static_cast<int64_t>(out.size()));
}

// strTab is appended unescaped, so it can act as a separator.
void CSerialzieTextStream::WriteString(std::string_view strValue, std::string_view strTab) {
  push_string(strValue, true);
  PushBytes(strTab.data(), static_cast<int64_t>(strTab.size()));
}

// Seven digits keep 0.1f short as "0.1", but a value that needs more comes back rounded: 16777216
// is written as 1.677722E+07 and read as 16777220.
std::string CSerialzieTextStream::FormatFloat(float v) { return FormatGeneral(v, 7); }
std::string CSerialzieTextStream::FormatDouble(double v) { return FormatGeneral(v, 15); }

void CSerialzieTextStream::WriteValue(std::string_view szName, bool v) {
  WriteHeader(szName);
  push_string(v ? "True" : "False", false);
  EndLine();
}

// Widened so that the small integer types share the decimal form; the matching readers narrow the
// number again.
void CSerialzieTextStream::WriteValue(std::string_view szName, uint8_t v) { WriteValue(szName, int32_t{v}); }
void CSerialzieTextStream::WriteValue(std::string_view szName, int16_t v) { WriteValue(szName, int32_t{v}); }

void CSerialzieTextStream::WriteValue(std::string_view szName, int32_t v) {
  WriteHeader(szName);
  push_string(std::to_string(v), false);
  EndLine();
}

void CSerialzieTextStream::WriteValue(std::string_view szName, float v) {
  WriteHeader(szName);
  push_string(FormatFloat(v), false);
  EndLine();
}

void CSerialzieTextStream::WriteValue(std::string_view szName, double v) {
  WriteHeader(szName);
  push_string(FormatDouble(v), false);
  EndLine();
}

void CSerialzieTextStream::WriteValue(std::string_view szName, const engine::Vector3& v) {
  WriteHeader(szName);
  push_string(FormatFloat(v.x) + "," + FormatFloat(v.y) + "," + FormatFloat(v.z), false);
  EndLine();
}

// The closing ';' ends the w token before the line end, so the line end stays unread until the
// next readHeadstring skips it.
void CSerialzieTextStream::WriteValue(std::string_view szName, const engine::Quaternion& v) {
  WriteHeader(szName);
  push_string(FormatFloat(v.x) + "," + FormatFloat(v.y) + "," + FormatFloat(v.z) + "," + FormatFloat(v.w) + ";", false);
  EndLine();
}

// Stores the four edges, not a width and height; the reader sets them in the same order.
void CSerialzieTextStream::WriteValue(std::string_view szName, const engine::Rect& v) {
  WriteHeader(szName);
  push_string(
      FormatFloat(v.xMin()) + "," + FormatFloat(v.yMin()) + "," + FormatFloat(v.xMax()) + "," + FormatFloat(v.yMax()),
      false);
  EndLine();
}

// The ';' only separates the two corners visually: readString treats it like ','.
void CSerialzieTextStream::WriteValue(std::string_view szName, const engine::Bounds& v) {
  const engine::Vector3 mn = v.min(), mx = v.max();
  WriteHeader(szName);
  push_string(FormatFloat(mn.x) + "," + FormatFloat(mn.y) + "," + FormatFloat(mn.z) + ";" + FormatFloat(mx.x) + "," +
                  FormatFloat(mx.y) + "," + FormatFloat(mx.z),
              false);
  EndLine();
}

void CSerialzieTextStream::WriteValue(std::string_view szName, const std::string& v) {
  WriteHeader(szName);
  push_string(v, true);
  EndLine();
}

// An absent and an empty array both leave nothing after the ':', and both read back as a present,
// empty array.
void CSerialzieTextStream::WriteArray(std::string_view szName, const std::optional<std::vector<int32_t>>& v) {
  WriteHeader(szName);
  if (v) {
    std::string line;
    for (size_t i = 0; i < v->size(); ++i) {
      if (i) line.push_back(',');
      line += std::to_string((*v)[i]);
    }
    push_string(line, false);
  }
  EndLine();
}

void CSerialzieTextStream::WriteArray(std::string_view szName, const std::optional<std::vector<std::string>>& v) {
  WriteHeader(szName);
  if (v) {
    for (size_t i = 0; i < v->size(); ++i) {
      // The separator goes out raw between escaped items, so a ',' inside an item is not mistaken
      // for it.
      if (i) PushBytes(",", 1);
      push_string((*v)[i], true);
    }
  }
  EndLine();
}

// ---- reading ----

int32_t CSerialzieTextStream::StringToInt(std::string_view s, int32_t nDef) {
  // Accepts blanks around an optional sign and decimal digits; any other character, or a number
  // outside 32 bits, gives nDef.
  s = Trim(s);
  if (s.empty()) return nDef;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return nDef;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return nDef;
    v = v * 10 + (c - '0');
    // Stopping just past 2147483648 keeps the 64-bit sum from overflowing on long digit runs, yet
    // lets "-2147483648" through. The same digits without a minus are refused by the range check
    // below.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return nDef;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return nDef;
  return static_cast<int32_t>(v);
}

float CSerialzieTextStream::float_parse(std::string_view s) { return ParseFloating<float>(s); }
double CSerialzieTextStream::double_parse(std::string_view s) { return ParseFloating<double>(s); }

void CSerialzieTextStream::ReadValue(std::string_view, bool& v) {
  readHeadstring();
  const std::string tok = readString();
  if (tok == "True" || tok == "true") {
    v = true;
    return;
  }
  if (tok == "False" || tok == "false") {
    v = false;
    return;
  }
  // Other spellings such as "TRUE" are matched in lower case. An empty token is false, and
  // anything else counts as a number: "7" is true, "abc" is false.
  std::string lower = tok;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "true") {
    v = true;
  } else if (lower == "false" || lower.empty()) {
    v = false;
  } else {
    v = StringToInt(tok, 0) != 0;
  }
}

void CSerialzieTextStream::ReadValue(std::string_view, uint8_t& v) {
  readHeadstring();
  // Narrowing keeps the low eight bits, so 300 becomes 44.
  v = static_cast<uint8_t>(StringToInt(readString(), 0));
}

void CSerialzieTextStream::ReadValue(std::string_view, int16_t& v) {
  readHeadstring();
  v = static_cast<int16_t>(StringToInt(readString(), 0));
}

void CSerialzieTextStream::ReadValue(std::string_view, int32_t& v) {
  readHeadstring();
  v = StringToInt(readString(), 0);
}

void CSerialzieTextStream::ReadValue(std::string_view, float& v) {
  readHeadstring();
  v = float_parse(readString());
}

void CSerialzieTextStream::ReadValue(std::string_view, double& v) {
  readHeadstring();
  v = double_parse(readString());
}

void CSerialzieTextStream::ReadValue(std::string_view, std::string& v) {
  readHeadstring();
  v = readString();
}

void CSerialzieTextStream::ReadValue(std::string_view, engine::Vector3& v) {
  readHeadstring();
  // One statement per component fixes the order in which tokens are consumed.
  v.x = float_parse(NextComponent());
  v.y = float_parse(NextComponent());
  v.z = float_parse(NextComponent());
}

void CSerialzieTextStream::ReadValue(std::string_view, engine::Quaternion& v) {
  readHeadstring();
  v.x = float_parse(NextComponent());
  v.y = float_parse(NextComponent());
  v.z = float_parse(NextComponent());
  v.w = float_parse(NextComponent());
}

void CSerialzieTextStream::ReadValue(std::string_view, engine::Rect& v) {
  readHeadstring();
  v.set_xMin(float_parse(NextComponent()));
  v.set_yMin(float_parse(NextComponent()));
  v.set_xMax(float_parse(NextComponent()));
  v.set_yMax(float_parse(NextComponent()));
}

void CSerialzieTextStream::ReadValue(std::string_view, engine::Bounds& v) {
  readHeadstring();
  engine::Vector3 mn, mx;
  mn.x = float_parse(NextComponent());
  mn.y = float_parse(NextComponent());
  mn.z = float_parse(NextComponent());
  mx.x = float_parse(NextComponent());
  mx.y = float_parse(NextComponent());
  mx.z = float_parse(NextComponent());
  v.SetMinMax(mn, mx);
}

// The array is always set, even for an empty line. An item that is not a number is kept as 0.
void CSerialzieTextStream::ReadArray(std::string_view, std::optional<std::vector<int32_t>>& v) {
  readHeadstring();
  std::vector<int32_t> items;
  while (m_nPos < m_nSize) {
    const std::string tok = readString();
    // A separator before the line end causes one more, empty token, which must not become an item:
    // "1,2," gives two items.
    if (!tok.empty()) items.push_back(StringToInt(tok, 0));
    if (m_bEndLine) break;
  }
  v = std::move(items);
}

void CSerialzieTextStream::ReadArray(std::string_view, std::optional<std::vector<std::string>>& v) {
  readHeadstring();
  std::vector<std::string> items;
  while (m_nPos < m_nSize) {
    std::string tok = readString();
    if (!tok.empty()) items.push_back(std::move(tok));
    // Without this stop the following lines would be read as further items. Data that ends without
    // a line end leaves through the loop condition instead.
    if (m_bEndLine) break;
  }
  v = std::move(items);
}

}  // namespace emberlyn
