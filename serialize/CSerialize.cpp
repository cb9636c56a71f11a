/*
 * Drives one CSerialzieStream in a fixed direction and ties it to an optional file. A read archive
 * loads its file up front and reads it in place; a writing one collects bytes until Flush or Close
 * sends them out. Lists go through ReadCount and MoreItems when loading, so the data present
 * limits how far they grow.
 */
#include "serialize/CSerialize.h"

#include "serialize/ArchiveFile.h"

namespace emberlyn {

CSerialize::CSerialize(SerializeType arType) : m_arFile(arType), m_arType(arType) {}

CSerialize::CSerialize(SerializeType arType, const uint8_t* buffer, int64_t nBufSize)
    : m_arFile(arType, buffer, nBufSize), m_arType(arType) {}

CSerialize::CSerialize(SerializeType arType, const std::string& szFileName)
    : m_arFile(arType), m_arType(arType), m_szFileName(szFileName) {
  if (arType == SerializeType::read) {
    if (auto bytes = archive_file::ReadAll(szFileName)) {
      // The stream borrows these bytes, so they must settle in the member before data() is taken.
      m_fileBytes = std::move(*bytes);
      m_arFile.ResetStream(SerializeType::read, m_fileBytes.data(), static_cast<int64_t>(m_fileBytes.size()));
    }
  }
}

CSerialize::~CSerialize() {
  if (m_arType != SerializeType::read && !m_szFileName.empty()) Close();
}

void CSerialize::ResetStream(SerializeType arType) {
  m_arType = arType;
  m_arFile.ResetStream(arType);
  m_nVersion = 0;
}

void CSerialize::ResetStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize) {
  m_arType = arType;
  m_arFile.ResetStream(arType, buffer, nBufSize);
  m_nVersion = 0;
}

CSerialize& CSerialize::ReadStream(const uint8_t* buffer, int64_t nBuffSize) {
  static CSerialize s_readAr(SerializeType::read);
  s_readAr.ResetStream(SerializeType::read, buffer, nBuffSize);
  return s_readAr;
}

CSerialize& CSerialize::WriteStream() {
  static CSerialize s_writeAr(SerializeType::write);
  s_writeAr.ResetStream(SerializeType::write);
  return s_writeAr;
}

void CSerialize::Flush() {
  if (m_szFileName.empty() || m_arType == SerializeType::read) return;
  // Everything written so far goes out, also after a seek back.
  const auto data = m_arFile.GetBuffer();
  if (archive_file::Flush(m_szFileName, m_arType, m_bCreate, data.data(), m_arFile.Length())) m_arFile.Flush();
}

// Flush comes first because it needs the mode and the name. Clearing both afterwards keeps the
// destructor from writing again.
void CSerialize::Close() {
  Flush();
  m_bCreate = false;
  m_arType = SerializeType::read;
  m_szFileName.clear();
}

std::string CSerialize::ReadString(std::string szDef) {
  std::string v;
  if (!m_arFile.ReadString(v)) return szDef;
  return v;
}

int32_t CSerialize::ReadCount() {
  int32_t n = 0;
  m_arFile.ReadInt(n);
  // The unsigned cast catches negatives with the same comparison: -1 becomes 4294967295 and so
  // counts as 0.
  return static_cast<uint32_t>(n) > kMaxCount ? 0 : n;
}

void CSerialize::SerializeBaseArray(std::vector<std::string>& aValue) {
  if (IsLoading()) {
    const int32_t n = ReadCount();
    aValue.clear();
    for (int32_t i = 0; i < n && MoreItems(); ++i) {
      std::string s;
      m_arFile.ReadString(s);
      aValue.push_back(std::move(s));
    }
  } else {
    WriteCount(aValue.size());
    for (const std::string& s : aValue) m_arFile.WriteString(s);
  }
}

// A count of 5 followed by only 8 bytes gives two items, since MoreItems ends the loop once the
// data is used up.
void CSerialize::SerializeBaseArray(std::vector<int32_t>& aValue) {
  if (IsLoading()) {
    const int32_t n = ReadCount();
    aValue.clear();
    for (int32_t i = 0; i < n && MoreItems(); ++i) {
      int32_t v = 0;
      m_arFile.ReadInt(v);
      aValue.push_back(v);
    }
  } else {
    WriteCount(aValue.size());
    for (int32_t v : aValue) m_arFile.WriteInt(v);
  }
}

}  // namespace emberlyn
