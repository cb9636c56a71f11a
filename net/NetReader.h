#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/Bytes.h"
#include "net/GzipUtils.h"
#include "net/IHeadFormater.h"
#include "net/PackageHead.h"

namespace emberlyn {

// A local calendar time. Ticks are 100 ns units since 0001-01-01 00:00 of the
// device's time zone; Ticks 0 is the smallest value (the failure value).
struct LocalDateTime {
  int64_t Ticks = 0;
  int Year = 1, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const LocalDateTime&) const = default;
};

// Reads one reply: the head, then the body's little-endian fields, strings, bytes
// and size-prefixed records. Filled on the receiving thread, read on the main thread.
// Body reads never throw except GetRecordNumber past the end (NetReadError); a failed
// read logs one line and returns its failure value.
class NetReader {
 public:
  static constexpr int64_t UnixEpoch = 621355968000000000;  // ticks of 1970-01-01 00:00
  static constexpr LocalDateTime UnixEpochDateTime{UnixEpoch, 1970, 1, 1, 0, 0, 0};

  struct RECORDINFO {
    int32_t RecordSize = 0;      // size field included
    int32_t RecordReadSize = 4;  // consumed so far, size field included
  };

  explicit NetReader(std::shared_ptr<IHeadFormater> formater);
  // The read cursor points into the body: a copy's points into its own, a moved-from reader
  // has no body.
  NetReader(const NetReader& o);
  NetReader(NetReader&& o) noexcept;
  NetReader& operator=(const NetReader& o);
  NetReader& operator=(NetReader&& o) noexcept;
  ~NetReader() = default;

  bool PushNetStream(ByteView buffer, NetworkType type, ResponseContentType respContentType);
  void SetBuffer(Bytes buffer);

  // Gunzips a complete gzip stream; throws GzipError when it is damaged, truncated or
  // inflates beyond maxOutput bytes.
  static Bytes Decompression(ByteView data, size_t maxOutput = GzipUtils::kDefaultMaxOutput);

  bool Success() const { return _head && _head->StatusCode == 0; }
  int32_t StatusCode() const { return _head ? _head->StatusCode : 10000; }
  std::string Description() const { return _head ? _head->Description : std::string(); }
  std::string StrTime() const { return _head ? _head->StrTime : std::string(); }
  int32_t ActionId() const { return _head ? _head->ActionId : 0; }
  int32_t RmId() const { return _head ? _head->MsgId : 0; }
  const std::shared_ptr<PackageHead>& Head() const { return _head; }
  // The body (empty when none is set).
  const Bytes& Buffer() const { return _bytes; }
  bool HasBody() const { return cur_.hasBody; }
  int64_t Position() const { return cur_.Pos(); }

  bool RecordBegin() {
    // The size is read as GetInt reads it, counted against the enclosing record.
    int32_t size;
    const uint8_t* at = cur_.at;
    if (Fits(at, 4)) [[likely]] {
      size = LoadLE<int32_t>(at);
      cur_.at = at + 4;
    } else if (!ReadRecordSizeFailed(size)) {
      return false;
    }
    if (cur_.open) cur_.outer.push_back(RECORDINFO{cur_.topSize, TopReadSize()});
    cur_.open = true;
    cur_.topSize = size;
    cur_.topBase = Addr(at);  // its count starts with the 4 size bytes
    Track();
    return size > 4;
  }
  void RecordEnd() {
    if (!cur_.open) return;
    const int32_t recordSize = cur_.topSize;
    // Skipping RecordSize - RecordReadSize bytes lands on topBase + RecordSize; fastEnd is that
    // or the body's end if nearer. A damaged size never moves the position backwards.
    if (cur_.fastEnd > Addr(cur_.at)) cur_.at = cur_.origin + (cur_.fastEnd - Addr(cur_.origin));
    if (cur_.outer.empty()) {
      cur_.open = false;
      cur_.fastEnd = cur_.bodyEnd;
      return;
    }
    const RECORDINFO outer = cur_.outer.back();
    cur_.outer.pop_back();
    const int32_t outerRead = SaturatingAdd(outer.RecordReadSize, std::max<int64_t>(0, int64_t(recordSize) - 4));
    cur_.topSize = outer.RecordSize;
    cur_.topBase = Addr(cur_.at) - outerRead;
    Track();
  }
  int32_t GetRecordNumber();

  // The scalar readers are inline: a reply of many records calls them in a tight loop.
  uint8_t GetByte() { return ReadScalar<uint8_t>(Kind::Byte); }
  int8_t GetSByte() { return ReadScalar<int8_t>(Kind::SByte); }
  int16_t GetShort() { return ReadScalar<int16_t>(Kind::Short); }
  uint16_t GetUShort() { return ReadScalar<uint16_t>(Kind::UShort); }
  int32_t GetInt() { return ReadScalar<int32_t>(Kind::Int); }
  uint32_t GetUInt() { return ReadScalar<uint32_t>(Kind::UInt); }
  float GetFloat() { return ReadScalar<float>(Kind::Float); }
  double GetDouble() { return ReadScalar<double>(Kind::Double); }
  uint64_t GetULong() { return ReadScalar<uint64_t>(Kind::ULong); }
  int64_t GetLong() { return ReadInt64(); }
  int64_t ReadInt64() { return ReadScalar<int64_t>(Kind::Int64); }
  LocalDateTime GetDateTime();
  std::optional<std::string> GetString(int32_t nLen);
  std::optional<std::string> ReadString();
  // As GetString / ReadString, but a view of the body's bytes (no copy): valid until the body is
  // replaced or the reader is gone.
  std::optional<std::string_view> GetStringView(int32_t nLen) {
    const uint8_t* p = nullptr;
    const Fail f = nLen < 0 ? Fail::Bounds : Take(static_cast<size_t>(nLen), p);
    if (f == Fail::Ok) [[likely]]
      return nLen == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(p), size_t(nLen));
    LogStringFail(f);
    return std::nullopt;
  }
  std::optional<std::string_view> ReadStringView() { return GetStringView(GetInt()); }
  int32_t ReverseInt();
  std::optional<std::string> ReadReverseString();
  std::optional<Bytes> ReadBytes();
  std::optional<Bytes> ReadBytes(int32_t nLen);

  // The JSON reply's Data value converted to T.
  template <class T>
  T ReadValue() const {
    return Data.get<T>();
  }

  // Unix seconds to local time; seconds outside years 1..9999 give the smallest value.
  static LocalDateTime FromUnixTime(int64_t seconds);

  nlohmann::json Data;  // JSON replies only
  // The open records, innermost last.
  std::vector<RECORDINFO> RecordStack() const {
    std::vector<RECORDINFO> all = cur_.outer;
    if (cur_.open) all.push_back(RECORDINFO{cur_.topSize, TopReadSize()});
    return all;
  }

 private:
  enum class Fail { Ok, Bounds, Record };
  enum class Kind : uint8_t { Byte, SByte, Short, UShort, Int, UInt, Float, Double, ULong, Int64 };

  // w bytes at the position (the position moves on also when the record is too short). One
  // compare on the way that succeeds: fastEnd is the nearer of the body's end and the open
  // record's end.
  Fail Take(size_t w, const uint8_t*& p) {
    const uint8_t* at = cur_.at;
    if (Fits(at, w)) [[likely]] {
      p = at;
      cur_.at = at + w;
      return Fail::Ok;
    }
    return TakeFailed(w);
  }
  // Compared as addresses: w may reach past the body (no overflow: addresses < 2^63, w < 2^32).
  static intptr_t Addr(const uint8_t* p) { return reinterpret_cast<intptr_t>(p); }
  bool Fits(const uint8_t* at, size_t w) const { return Addr(at) + static_cast<intptr_t>(w) <= cur_.fastEnd; }
  Fail TakeFailed(size_t w);
  [[gnu::cold]] bool ReadRecordSizeFailed(int32_t& size);
  int32_t TopReadSize() const { return static_cast<int32_t>(Addr(cur_.at) - cur_.topBase); }
  void Track() { cur_.fastEnd = std::min<intptr_t>(cur_.bodyEnd, cur_.topBase + cur_.topSize); }
  template <class T>
  static T LoadLE(const uint8_t* p) {
    using U = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    U u = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&u, p, sizeof u);
    } else {
      for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    }
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  template <class T>
  T ReadScalar(Kind k) {
    const uint8_t* p = nullptr;
    const Fail f = Take(sizeof(T), p);
    if (f == Fail::Ok) [[likely]]
      return LoadLE<T>(p);
    LogScalarFail(f, k);
    return T{};
  }
  [[gnu::cold]] void LogScalarFail(Fail f, Kind k) const;
  [[gnu::cold]] void LogStringFail(Fail f) const;
  [[gnu::cold]] static void LogRecordBeginFail();
  static int32_t SaturatingAdd(int32_t a, int64_t b) {
    int64_t r = static_cast<int64_t>(a) + b;
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
  }
  void LogFail(const char* msg, bool withActionId) const;

  // Where the readers are. The innermost open record is kept out of the stack: its
  // RecordReadSize is at - topBase (a read it does not count moves topBase on instead).
  struct Cursor {
    const uint8_t* origin = nullptr;  // the body's first byte
    const uint8_t* at = nullptr;      // streamPos, as an address
    // Addresses as integers: a damaged record may end before the body's first byte.
    intptr_t fastEnd = 0;  // the next read may end here at most
    intptr_t bodyEnd = 0;
    intptr_t topBase = 0;  // where the innermost record's count starts
    int32_t topSize = 0;
    bool open = false;  // a record is open
    bool hasBody = false;
    std::vector<RECORDINFO> outer;  // the open records around the innermost one
    int64_t Pos() const { return at - origin; }
    int64_t Left() const { return bodyEnd - Addr(at); }
    void MoveTo(const uint8_t* to) {  // the same bytes, copied to `to`
      const intptr_t delta = Addr(to) - Addr(origin);
      at = to + (at - origin);
      origin = to;
      fastEnd += delta;
      bodyEnd += delta;
      topBase += delta;
    }
  };

  Bytes _bytes;  // the body; empty when none is set
  std::shared_ptr<IHeadFormater> _formater;
  std::shared_ptr<PackageHead> _head;
  Cursor cur_;
};

}  // namespace emberlyn
