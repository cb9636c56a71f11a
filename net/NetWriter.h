#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/Bytes.h"
#include "net/PackageHead.h"

namespace emberlyn {

// Builds request bodies: the common fields, then "&key=value" pairs, signed with
// the MD5 of the text + key, URL-escaped and put behind "d=" (HTTP) or "?d=" (socket).
// Main thread only; no lock.
class NetWriter {
 public:
  static constexpr int32_t kCounterWrap = 2147483647;  // never sent as a message id

  NetWriter();

  void ResetData();
  // nullopt is ignored (no store, no reset); anything else stores and resets.
  void SetSessionID(std::optional<std::string_view> sessionId);
  void SetUserID(uint64_t userId);
  void SetStime(std::optional<std::string_view> st);
  void SetMd5Key(std::string_view key);  // no reset
  void SetHeadBuffer(std::optional<Bytes> head);
  void SetBodyData(std::optional<Bytes> body);  // nullopt is stored as empty

  void WriteInt32(std::string_view key, int32_t value);
  void WriteFloat(std::string_view key, float value);
  void WriteInt64(std::string_view key, uint64_t value);
  void WriteWord(std::string_view key, uint16_t value);
  // nullopt appends nothing, not even the key.
  void WriteString(std::string_view key, std::optional<std::string_view> value);
  void WriteBuf(std::string_view key, ByteView buf, int32_t nSize);  // does nothing
  void WriteActionId(int32_t actionId);

  static std::string GetMd5String(std::string_view input);
  static std::string GetMd5String(ByteView input);
  static std::string url_encode(std::string_view text);

  // The request body of the current state; changes nothing but the last text body.
  Bytes PostData();

  // A signed text body of the common fields and the one pair actionId=<actionId>,
  // built under the message id of the pending text. The pending parameters (and a
  // pending binary head/body) stay; their text moves to the next message id, so this
  // consumes one message id like a reset does.
  Bytes PostHeartbeat(int32_t actionId = 1);

  int32_t MsgId() const { return s_Counter; }
  uint64_t UserID() const { return userId_; }
  const std::string& SessionID() const { return s_strSessionID; }
  const std::string& St() const { return s_strSt; }
  bool IsSocket() const { return isSocket_; }
  void SetIsSocket(bool socket) { isSocket_ = socket; }
  ResponseContentType GetResponseContentType() const { return ResponseContentType::Stream; }

  // The parameter string being built and the last text body (diagnostics, tests).
  const std::string& UserData() const { return s_strUserData; }
  const std::string& LastPostText() const { return s_strPostData; }

  // Read by the HTTP request; nothing sets it, so requests use PUT.
  static inline bool IsGet = false;

  // Escapes `text` onto the end of `out` (the same escaping as url_encode).
  static void AppendUrlEncoded(std::string& out, std::string_view text);
  // .NET-style general float text ("G7"), independent of the locale.
  static std::string FormatFloat(float value);

 private:
  friend struct NetWriterTestAccess;
  void AppendCommonFields(std::string& out, int32_t msgId) const;
  void AdvanceCounter();
  Bytes BuildTextBody(std::string_view plain, bool keepText);

  std::optional<Bytes> _bodyBuffer;
  std::optional<Bytes> _headBuffer;
  int32_t s_Counter = 1;
  std::string s_md5Key;
  std::string s_strPostData;
  std::string s_strSessionID;
  std::string s_strSt;
  std::string s_strUserData;
  size_t commonLen_ = 0;  // length of the common fields at the start of s_strUserData
  uint64_t userId_ = 0;
  bool isSocket_ = false;
};

}  // namespace emberlyn
