#pragma once
// Byte buffer and tokenizer of the text archive. Every value is one line: a name, ":", the value
// text, CR LF. Reading is positional: names are read and dropped, never compared.
//
// Tokens: tabs are dropped; leading blanks are dropped and trailing ones trimmed; "\" takes the
// next byte literally; "//" starts a comment to the end of its line; "," and ";" end a non-empty
// token; CR, LF or CR LF end a token and its line. Numbers use "." whatever the locale.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Types.h"
#include "serialize/SerializeType.h"

namespace emberlyn {

class CSerialzieTextStream {
 public:
  explicit CSerialzieTextStream(SerializeType arType = SerializeType::read);
  // A private copy of the buffer's first nBufSize bytes, in every mode.
  CSerialzieTextStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize);
  CSerialzieTextStream(const CSerialzieTextStream&) = delete;
  CSerialzieTextStream& operator=(const CSerialzieTextStream&) = delete;

  std::span<const uint8_t> GetBuffer() const { return {m_pData.get(), static_cast<size_t>(m_nSizeMax)}; }
  int32_t GetBufferSize() const { return m_nSize; }
  int32_t Position() const { return m_nPos; }
  int32_t capacity() const { return m_nSizeMax; }
  bool CanRead() const { return m_arType == SerializeType::read; }
  bool CanSeek() const { return true; }
  bool CanWrite() const { return m_arType != SerializeType::read; }
  void Flush() { m_nPos = m_nSize = 0; }
  void reserve(int64_t nSizeMax);
  void auto_grow(int64_t nGrowSize);

  // ---- tokenizer ----
  void clear_temp() {
    m_nStringLen = 0;
    m_nKeepLen = 0;
  }
  void push_temp(uint8_t ch);
  // The scratch token as text, trailing blanks removed (an escaped blank is kept).
  std::string temp_string() const;
  bool end_line() const { return m_bEndLine; }
  // Set when a value's name ran into the end of the data (the value is missing).
  bool ShortRead() const { return m_bShortRead; }
  void SetShortRead(bool v) { m_bShortRead = v; }

  std::string readHeadstring();
  bool trySkipEnter(int64_t& nPos) const;
  int32_t countValue() const;
  std::string readString();

  // ---- writing ----
  void WriteHeader(std::string_view strHeader);
  // UTF-8 bytes of the text; with bCheck, bytes the reader would not take back literally are escaped.
  void push_string(std::string_view strValue, bool bCheck);
  void WriteString(std::string_view strValue, std::string_view strTab);

  void WriteValue(std::string_view szName, bool v);
  void WriteValue(std::string_view szName, uint8_t v);
  void WriteValue(std::string_view szName, int16_t v);
  void WriteValue(std::string_view szName, int32_t v);
  void WriteValue(std::string_view szName, float v);
  void WriteValue(std::string_view szName, double v);
  void WriteValue(std::string_view szName, const engine::Vector3& v);
  void WriteValue(std::string_view szName, const engine::Quaternion& v);
  void WriteValue(std::string_view szName, const engine::Rect& v);
  void WriteValue(std::string_view szName, const engine::Bounds& v);
  void WriteValue(std::string_view szName, const std::string& v);
  void WriteValue(std::string_view szName, const char* v) { WriteValue(szName, std::string(v ? v : "")); }
  void WriteArray(std::string_view szName, const std::optional<std::vector<int32_t>>& v);
  void WriteArray(std::string_view szName, const std::optional<std::vector<std::string>>& v);

  // ---- reading ----
  static int32_t StringToInt(std::string_view szName, int32_t nDef);
  static float float_parse(std::string_view szName);
  static double double_parse(std::string_view szName);

  void ReadValue(std::string_view szName, bool& v);
  void ReadValue(std::string_view szName, uint8_t& v);
  void ReadValue(std::string_view szName, int16_t& v);
  void ReadValue(std::string_view szName, int32_t& v);
  void ReadValue(std::string_view szName, float& v);
  void ReadValue(std::string_view szName, double& v);
  void ReadValue(std::string_view szName, std::string& v);
  void ReadValue(std::string_view szName, engine::Vector3& v);
  void ReadValue(std::string_view szName, engine::Quaternion& v);
  void ReadValue(std::string_view szName, engine::Rect& v);
  void ReadValue(std::string_view szName, engine::Bounds& v);
  void ReadArray(std::string_view szName, std::optional<std::vector<int32_t>>& v);
  void ReadArray(std::string_view szName, std::optional<std::vector<std::string>>& v);

  static std::string FormatFloat(float v);
  static std::string FormatDouble(double v);

 private:
  void PushBytes(const void* p, int64_t n);
  void EndLine() { PushBytes("\r\n", 2); }
  // Next component of a multi-part value; empty once its line has ended.
  std::string NextComponent();
  void SkipComment(int64_t& pos) const;

  std::unique_ptr<uint8_t[]> m_pData;
  int32_t m_nSize = 0;
  int32_t m_nSizeMax = 0;
  int32_t m_nPos = 0;
  SerializeType m_arType = SerializeType::read;
  bool m_bLittleByte = true;
  bool m_bEndLine = false;
  std::unique_ptr<uint8_t[]> m_pTempString;
  int32_t m_nStringLen = 0;
  int32_t m_nStringMaxLen = 0;
  int32_t m_nKeepLen = 0;
  bool m_bShortRead = false;  // bytes up to and including the last escaped one
};

}  // namespace emberlyn
