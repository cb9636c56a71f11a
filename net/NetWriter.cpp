/*
 * Keeps one growing parameter string and turns it into request bytes on demand. A reset writes the
 * common fields with the current message id at the front, the Write methods append pairs behind
 * them, and PostData signs, escapes and frames the result, unless a binary head is set, which
 * bypasses the text altogether. Building a body does not clear the pairs or advance the id, so a
 * reset has to follow each send. Heartbeats borrow the pending id and renumber the pending text.
 */
#include "net/NetWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "net/MD5Utils.h"

namespace emberlyn {

namespace {

// 0: copy, 1: "%hh", 2: "+"
constexpr std::array<uint8_t, 256> MakeEscapeTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = (b < 0x20 || b > 0x7E) ? 1 : 0;
  t[0x20] = 2;
  // Within printable ASCII this leaves letters, digits and - . _ ~ * ( ) as they are: "a b&c"
  // becomes "a+b%26c".
  for (char c : std::string_view("@&;:<>=?\"'/\\!#%+$,{}|^[]`")) t[static_cast<uint8_t>(c)] = 1;
  return t;
}
constexpr auto kEscape = MakeEscapeTable();

template <class T>
void AppendDecimal(std::string& out, T value) {
  // Enough for the longest value, the 20 digits of a 64-bit unsigned integer, so to_chars cannot
  // run out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendPairHead(std::string& out, std::string_view key) {
  out += '&';
  out += key;
  out += '=';
}

}  // namespace

void NetWriter::AppendUrlEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + text.size() / 2);
  for (char ch : text) {
    auto b = static_cast<uint8_t>(ch);
    switch (kEscape[b]) {
      case 0:
        out += ch;
        break;
      case 2:
        out += '+';
        break;
      default:
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
  }
}

std::string NetWriter::url_encode(std::string_view text) {
  std::string out;
  AppendUrlEncoded(out, text);
  return out;
}

// For example, 1234.5 gives "1234.5", 0.00001 gives "1E-05" and 10000000 gives "1E+07". Negative
// zero loses its sign at the zero test.
std::string NetWriter::FormatFloat(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0.0f) return "0";
  // Seven significant digits, then the shorter of fixed and exponent forms as "G7" does.
  char sci[32];
  auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 6);
  std::string_view s(sci, r.ptr - sci);  // [-]d.ddddddE[+-]xx
  bool neg = s[0] == '-';
  if (neg) s.remove_prefix(1);
  size_t e = s.find('e');
  int exp = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is
  // accepted.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = neg ? "-" : "";
  if (exp > -5 && exp < 7) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    } else {
      size_t intLen = static_cast<size_t>(exp) + 1;
      // For 100 the digits are just "1" and intLen is 3, so two zeros are put back.
      if (digits.size() <= intLen) {
        out += digits;
        out.append(intLen - digits.size(), '0');
      } else {
        out += digits.substr(0, intLen);
        out += '.';
        out += digits.substr(intLen);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += eb;
  }
  return out;
}

NetWriter::NetWriter() { ResetData(); }

void NetWriter::AppendCommonFields(std::string& out, int32_t msgId) const {
  out += "MsgId=";
  AppendDecimal(out, msgId);
  out += "&Sid=";
  out += s_strSessionID;
  out += "&Uid=";
  AppendDecimal(out, userId_);
  out += "&St=";
  out += s_strSt;
}

// Runs from 1 to 2147483646 and then starts at 1 again, so the increment cannot overflow.
void NetWriter::AdvanceCounter() {
  ++s_Counter;
  if (s_Counter == kCounterWrap) s_Counter = 1;
}

void NetWriter::ResetData() {
  _bodyBuffer.reset();
  _headBuffer.reset();
  s_strPostData.clear();
  s_strUserData.clear();
  // The text takes the current id before the counter moves, so MsgId() is one ahead of it, or 1
  // after the wrap.
  AppendCommonFields(s_strUserData, s_Counter);
  commonLen_ = s_strUserData.size();
  AdvanceCounter();
}

void NetWriter::SetSessionID(std::optional<std::string_view> sessionId) {
  if (!sessionId) return;
  s_strSessionID.assign(*sessionId);
  // The session id is already part of the pending text, so a change has to rebuild that text.
  ResetData();
}

void NetWriter::SetUserID(uint64_t userId) {
  userId_ = userId;
  ResetData();
}

void NetWriter::SetStime(std::optional<std::string_view> st) {
  if (!st) return;
  s_strSt.assign(*st);
  ResetData();
}

void NetWriter::SetMd5Key(std::string_view key) { s_md5Key.assign(key); }

void NetWriter::SetHeadBuffer(std::optional<Bytes> head) { _headBuffer = std::move(head); }

void NetWriter::SetBodyData(std::optional<Bytes> body) { _bodyBuffer = body ? std::move(*body) : Bytes{}; }

void NetWriter::WriteInt32(std::string_view key, int32_t value) {
  AppendPairHead(s_strUserData, key);
  AppendDecimal(s_strUserData, value);
}

void NetWriter::WriteFloat(std::string_view key, float value) {
  AppendPairHead(s_strUserData, key);
  s_strUserData += FormatFloat(value);
}

void NetWriter::WriteInt64(std::string_view key, uint64_t value) {
  AppendPairHead(s_strUserData, key);
  AppendDecimal(s_strUserData, value);
}

void NetWriter::WriteWord(std::string_view key, uint16_t value) {
  AppendPairHead(s_strUserData, key);
  AppendDecimal(s_strUserData, value);
}

void NetWriter::WriteString(std::string_view key, std::optional<std::string_view> value) {
  if (!value) return;
  AppendPairHead(s_strUserData, key);
  AppendUrlEncoded(s_strUserData, *value);
}

void NetWriter::WriteBuf(std::string_view, ByteView, int32_t) {}

void NetWriter::WriteActionId(int32_t actionId) { WriteInt32("actionId", actionId); }

std::string NetWriter::GetMd5String(std::string_view input) { return MD5Utils::Encrypt(AsBytes(input)); }

std::string NetWriter::GetMd5String(ByteView input) { return MD5Utils::Encrypt(input); }

namespace {
// Little-endian: 300 is stored as 2C 01 00 00. The four bytes at the position must already exist.
void PutLength(Bytes& out, size_t at, size_t n) {
  auto v = static_cast<uint32_t>(n);
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
  out[at + 2] = uint8_t(v >> 16);
  out[at + 3] = uint8_t(v >> 24);
}
}  // namespace

Bytes NetWriter::BuildTextBody(std::string_view plainParams, bool keepText) {
  // sign over the parameter string + key; an empty key signs the string alone
  std::string signInput;
  signInput.reserve(plainParams.size() + s_md5Key.size());
  signInput.append(plainParams);
  signInput.append(s_md5Key);
  std::string plain;
  // 38 is the 6 characters of "&sign=" plus 32 hex digits.
  plain.reserve(plainParams.size() + 38);
  plain.append(plainParams);
  plain += "&sign=";
  plain += GetMd5String(signInput);

  std::string text = isSocket_ ? "?d=" : "d=";
  // Values from WriteString are escaped a second time here: an "&" that became "%26" now becomes
  // "%2526". The signature covers the text before this pass.
  AppendUrlEncoded(text, plain);

  size_t prefix = isSocket_ ? 4 : 0;
  Bytes out(prefix + text.size());
  std::memcpy(out.data() + prefix, text.data(), text.size());
  if (isSocket_) PutLength(out, 0, text.size());
  if (keepText) s_strPostData = std::move(text);
  return out;
}

Bytes NetWriter::PostData() {
  // An empty head counts as none and leads to the signed text. With a 10-byte head and a 20-byte
  // body the result is 34 bytes, or 38 on a socket, where the outer prefix holds 34.
  if (_headBuffer && !_headBuffer->empty()) {
    Bytes body;
    if (_bodyBuffer) {
      body.resize(4);
      PutLength(body, 0, _headBuffer->size());
      body.insert(body.end(), _headBuffer->begin(), _headBuffer->end());
      body.insert(body.end(), _bodyBuffer->begin(), _bodyBuffer->end());
    }
    if (!isSocket_) return body;
    Bytes framed(4);
    PutLength(framed, 0, body.size());
    framed.insert(framed.end(), body.begin(), body.end());
    return framed;
  }
  return BuildTextBody(s_strUserData, true);
}

Bytes NetWriter::PostHeartbeat(int32_t actionId) {
  // The heartbeat must be built from the old common fields before they are replaced. With pending
  // id 5, the heartbeat goes out as 5, the pending text becomes 6 and the counter 7.
  std::string hb(s_strUserData, 0, commonLen_);
  AppendPairHead(hb, "actionId");
  AppendDecimal(hb, actionId);
  Bytes out = BuildTextBody(hb, false);

  // The pending text moves on to the next message id.
  std::string moved;
  moved.reserve(s_strUserData.size() + 4);
  AppendCommonFields(moved, s_Counter);
  // Measured again because the id may change its number of digits, as from 9 to 10.
  size_t newCommon = moved.size();
  moved.append(s_strUserData, commonLen_, std::string::npos);
  s_strUserData = std::move(moved);
  commonLen_ = newCommon;
  AdvanceCounter();
  return out;
}

}  // namespace emberlyn
