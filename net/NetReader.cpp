/*
 * Reads one reply through a cursor of addresses into the body. PushNetStream has the head formater
 * split off the head, then SetBuffer points the cursor at the body; a JSON body goes to Data
 * instead. Scalars, strings and byte runs are taken inline while they end by fastEnd, and
 * TakeFailed sorts out why one did not. Code that moves topBase must call Track, or fastEnd goes
 * stale. Nothing here locks, so filling must end before reading starts.
 */
#include "net/NetReader.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

#include "net/WireLog.h"

namespace emberlyn {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kMaxTicks = 3155378975999999999;  // 9999-12-31 23:59:59.9999999

// Days from 1970-01-01 to y-m-d (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day
  // last. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The bytes as UTF-8 text: each invalid sequence (its longest valid-looking start) becomes U+FFFD.
std::string ReadUtf8Text(ByteView b) {
  std::string out;
  out.reserve(b.size() + 8);
  size_t i = 0;
  while (i < b.size()) {
    const uint8_t c = b[i];
    // Stays 0 for a byte that cannot start a sequence, such as a stray 0x80 or 0xFF; that one byte
    // is then replaced.
    size_t len = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // The narrower second-byte ranges shut out overlong forms (E0, F0), surrogates (ED) and
      // values above U+10FFFF (F4).
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    size_t n = 1;
    // Stops at the first byte that does not fit and leaves it for the next round: E4 B8 41 gives
    // one U+FFFD, then "A".
    while (len && n < len && i + n < b.size() && b[i + n] >= (n == 1 ? lo : 0x80) && b[i + n] <= (n == 1 ? hi : 0xBF))
      ++n;
    if (len && n == len) {
      out.append(reinterpret_cast<const char*>(b.data() + i), n);
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += n;
  }
  return out;
}

}  // namespace

NetReader::NetReader(std::shared_ptr<IHeadFormater> formater) : _formater(std::move(formater)) {}

NetReader::NetReader(const NetReader& o)
    : Data(o.Data), _bytes(o._bytes), _formater(o._formater), _head(o._head), cur_(o.cur_) {
  // The copied cursor still points into the other reader's body, so its addresses are shifted to
  // this one.
  cur_.MoveTo(_bytes.data());
}

NetReader::NetReader(NetReader&& o) noexcept
    : Data(std::move(o.Data)),
      _bytes(std::exchange(o._bytes, Bytes())),
      _formater(std::move(o._formater)),
      _head(std::move(o._head)),
      cur_(std::exchange(o.cur_, Cursor{})) {}  // the bytes stay where they are

NetReader& NetReader::operator=(const NetReader& o) {
  // Copies into a temporary first, so a copy that throws leaves this reader unchanged.
  if (this != &o) *this = NetReader(o);
  return *this;
}

NetReader& NetReader::operator=(NetReader&& o) noexcept {
  if (this != &o) {
    Data = std::move(o.Data);
    _bytes = std::exchange(o._bytes, Bytes());
    _formater = std::move(o._formater);
    _head = std::move(o._head);
    cur_ = std::exchange(o.cur_, Cursor{});
  }
  return *this;
}

bool NetReader::PushNetStream(ByteView buffer, NetworkType, ResponseContentType respContentType) {
  if (respContentType == ResponseContentType::Json) {
    // Read as UTF-8 text: invalid sequences become U+FFFD instead of failing the JSON parse.
    std::string decoded;
    std::string_view text = AsText(buffer);
    if (std::any_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b >= 0x80; })) {
      decoded = ReadUtf8Text(buffer);
      text = decoded;
    }
    // The body may carry account data: log its size, not its text.
    wirelog::Log("response json:" + std::to_string(text.size()) + " bytes");
    nlohmann::json body;
    if (_formater && _formater->TryParse(text, respContentType, _head, body)) {
      Data = std::move(body);
      // Replaces any earlier binary body with an empty one, so a GetInt after a JSON reply logs
      // and gives 0.
      SetBuffer({});
      wirelog::Log("parse json ok." + _head->Description);
      return true;
    }
    wirelog::Error(" Failed: NetReader's pushNetStream parse error.");
    return false;
  }
  Bytes body;
  if (_formater && _formater->TryParse(buffer, _head, body)) {
    SetBuffer(std::move(body));
    return true;
  }
  // Without a head, StatusCode() gives 10000 and Success() is false, so an earlier reply's status
  // does not linger.
  _head.reset();
  wirelog::Error(" Failed: NetReader's pushNetStream parse head error: buffer Length " + std::to_string(buffer.size()));
  return false;
}

void NetReader::SetBuffer(Bytes buffer) {
  _bytes = std::move(buffer);
  // Also forgets records left open in the previous body. With none open, both ends are the body's
  // end.
  cur_ = Cursor{};
  cur_.hasBody = true;
  cur_.origin = cur_.at = _bytes.data();
  cur_.bodyEnd = cur_.fastEnd = Addr(cur_.origin) + static_cast<intptr_t>(_bytes.size());
}

NetReader::Fail NetReader::TakeFailed(size_t w) {
  // Too few bytes in the body: nothing moves. Otherwise a record must be open, since without one
  // fastEnd equals bodyEnd. With 2 bytes left in the record and 20 in the body, a 4-byte read
  // moves the position and topBase by 4, so the record still has 2 to go.
  if (static_cast<int64_t>(w) > cur_.Left()) return Fail::Bounds;
  // In the body, so past the open record's end: the position moves on, the count does not.
  cur_.at += w;
  cur_.topBase += static_cast<intptr_t>(w);
  Track();
  return Fail::Record;
}

bool NetReader::ReadRecordSizeFailed(int32_t& size) {
  // False makes RecordBegin return without opening a record. A size of 0 from the line below does
  // open one, though RecordBegin answers false there too.
  if (cur_.Left() < 4) {
    LogRecordBeginFail();
    return false;
  }
  size = GetInt();  // in the body but past the enclosing record: GetInt logs and gives 0
  return true;
}

Bytes NetReader::Decompression(ByteView data, size_t maxOutput) {
  Bytes out;
  std::string err;
  if (!GzipUtils::Inflate(data, out, maxOutput, &err)) throw GzipError(err);
  return out;
}

LocalDateTime NetReader::FromUnixTime(int64_t seconds) {
  LocalDateTime r;
  constexpr int64_t kMinSeconds = -UnixEpoch / kTicksPerSecond;
  constexpr int64_t kMaxSeconds = (kMaxTicks - UnixEpoch) / kTicksPerSecond;
  // Tested before any multiplication, so the tick arithmetic below cannot overflow.
  if (seconds < kMinSeconds || seconds > kMaxSeconds) return r;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return r;
  int64_t year = int64_t(tm.tm_year) + 1900;
  // The time zone can push a moment near either limit into year 0 or 10000.
  if (year < 1 || year > 9999) return r;
  // The last term is 719162, the days from 0001-01-01 to 1970-01-01. Ticks are built from the
  // local fields, not from the argument: 0 seconds at UTC+8 gives UnixEpoch + 288000000000.
  int64_t days =
      DaysFromCivil(year, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) + UnixEpoch / (kTicksPerSecond * 86400);
  int64_t secs = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  r.Ticks = secs * kTicksPerSecond;
  r.Year = static_cast<int>(year);
  r.Month = tm.tm_mon + 1;
  r.Day = tm.tm_mday;
  r.Hour = tm.tm_hour;
  r.Minute = tm.tm_min;
  r.Second = tm.tm_sec;
  return r;
}

void NetReader::LogFail(const char* msg, bool withActionId) const {
  if (withActionId)
    wirelog::Log(std::string(msg) + std::to_string(ActionId()));
  else
    wirelog::Log(msg);
}

void NetReader::LogScalarFail(Fail f, Kind k) const {
  struct Msgs {
    const char* bounds;
    const char* record;
    bool withActionId;
  };
  // Indexed by the value of Kind, so the rows must keep the order of that enum.
  static constexpr Msgs kMsgs[] = {
      {" Failed: 长度越界  NetReader: getBYTE ", " Failed: 记录长度越界 NetReader: getBYTE", false},
      {" Failed: 长度越界  NetReader: getSByte ", " Failed: 记录长度越界 NetReader: getSByte", false},
      {" Failed: 长度越界 NetReader: getShort", " Failed: 记录长度越界 NetReader: getShort", false},
      {" Failed: 长度越界 NetReader: getUShort", " Failed: 记录长度越界 NetReader: getUShort", false},
      {" Failed: 长度越界 NetReader: getInt", " Failed: 记录长度越界 NetReader: getInt", true},
      {" Failed: 长度越界 NetReader: getUInt", " Failed: 记录长度越界 NetReader: getUInt", false},
      {" Failed: 长度越界 NetReader: getFloat", " Failed: 记录长度越界 NetReader: getFloat", false},
      {" Failed: 长度越界 NetReader: getDouble", " Failed: 记录长度越界 NetReader: getDouble", false},
      {" Failed: 长度越界 NetReader: getULong", " Failed: 记录长度越界 NetReader: getULong", false},
      {" Failed: 长度越界 NetReader: readInt64", " Failed: 记录长度越界 NetReader: readInt64", false},
  };
  const Msgs& m = kMsgs[static_cast<size_t>(k)];
  LogFail(f == Fail::Bounds ? m.bounds : m.record, m.withActionId);
}

LocalDateTime NetReader::GetDateTime() {
  const uint8_t* p = nullptr;
  switch (Take(8, p)) {
    case Fail::Ok:
      return FromUnixTime(LoadLE<int64_t>(p));
    case Fail::Bounds:
      LogFail(" Failed: 长度越界 NetReader: getDateTime", false);
      break;
    case Fail::Record:
      LogFail(" Failed: 记录长度越界 NetReader: getDateTime", false);
      break;
  }
  return LocalDateTime{};
}

std::optional<std::string> NetReader::GetString(int32_t nLen) {
  auto v = GetStringView(nLen);
  if (!v) return std::nullopt;
  return std::string(*v);
}

void NetReader::LogStringFail(Fail f) const {
  if (f == Fail::Record) {
    LogFail(" Failed: 记录长度越界 NetReader: getString", false);
  } else {
    LogFail(" Failed: 长度越界 NetReader: getString", false);
  }
}

std::optional<std::string> NetReader::ReadString() {
  auto v = ReadStringView();
  if (!v) return std::nullopt;
  return std::string(*v);
}

int32_t NetReader::ReverseInt() {
  auto v = static_cast<uint32_t>(GetInt());
  // Swaps all four bytes, which reads a big-endian field: 00 00 00 05 arrives as 0x05000000 and
  // returns 5.
  v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  return static_cast<int32_t>(v);
}

// Only the length is big-endian; the text bytes are taken as they are.
std::optional<std::string> NetReader::ReadReverseString() { return GetString(ReverseInt()); }

// A length that cannot be read counts as 0, so the result is then empty, not nullopt.
std::optional<Bytes> NetReader::ReadBytes() { return ReadBytes(GetInt()); }

std::optional<Bytes> NetReader::ReadBytes(int32_t nLen) {
  const uint8_t* p = nullptr;
  // A negative length is caught before the cast would turn it into a huge one.
  Fail f = nLen < 0 ? Fail::Bounds : Take(static_cast<size_t>(nLen), p);
  switch (f) {
    case Fail::Ok:
      return nLen == 0 ? Bytes() : Bytes(p, p + nLen);
    case Fail::Bounds:
      LogFail(" Failed: 长度越界 NetReader: readBytes", false);
      return std::nullopt;
    case Fail::Record:
      LogFail(" Failed: 记录长度越界 NetReader: readBytes", false);
      // Past the record but inside the body, the bytes are skipped and the result is empty;
      // GetString gives nullopt here.
      return Bytes();
  }
  return std::nullopt;
}

void NetReader::LogRecordBeginFail() { wirelog::Log(" Failed: 长度越界 NetReader: recordBegin "); }

int32_t NetReader::GetRecordNumber() {
  if (cur_.Left() <= 0) throw NetReadError("NetReader.GetRecordNumber past the end of the body");
  const uint8_t v = *cur_.at++;
  if (cur_.open) {  // not counted against the open record
    // Moves the count's start along with the position: a record with 4 bytes read still shows 4,
    // and its end lies one byte further on.
    ++cur_.topBase;
    Track();
  }
  return v;
}

}  // namespace emberlyn
