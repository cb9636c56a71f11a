#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
  const Bytes& Buffer() const { return _bytes ? *_bytes : kEmpty; }
  bool HasBody() const { return _bytes.has_value(); }
  int64_t Position() const { return streamPos; }

  bool RecordBegin();
  void RecordEnd();
  int32_t GetRecordNumber();

  uint8_t GetByte();
  int8_t GetSByte();
  int16_t GetShort();
  uint16_t GetUShort();
  int32_t GetInt();
  uint32_t GetUInt();
  float GetFloat();
  double GetDouble();
  uint64_t GetULong();
  int64_t GetLong();
  int64_t ReadInt64();
  LocalDateTime GetDateTime();
  std::optional<std::string> GetString(int32_t nLen);
  std::optional<std::string> ReadString();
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
  std::vector<RECORDINFO> RecordStack;  // innermost last

 private:
  enum class Fail { Ok, Bounds, Record };
  Fail Take(size_t w, const uint8_t*& p);
  template <class T>
  T ReadScalar(const char* boundsMsg, const char* recordMsg, bool withActionId);
  void LogFail(const char* msg, bool withActionId) const;
  bool CheckRecordSize(size_t w);

  static const Bytes kEmpty;
  std::optional<Bytes> _bytes;
  std::shared_ptr<IHeadFormater> _formater;
  std::shared_ptr<PackageHead> _head;
  int64_t streamPos = 0;
};

}  // namespace emberlyn
