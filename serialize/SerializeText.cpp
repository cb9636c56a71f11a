#include "serialize/SerializeText.h"

#include <limits>
#include <stdexcept>

#include "serialize/ArchiveFile.h"

namespace emberlyn {

SerializeText::SerializeText(SerializeType arType)
    : m_arFile(std::make_unique<CSerialzieTextStream>(arType)), m_arType(arType) {}

SerializeText::SerializeText(SerializeType arType, const uint8_t* pData, int64_t nDataSize)
    : m_arFile(std::make_unique<CSerialzieTextStream>(arType, pData, nDataSize)), m_arType(arType) {}

SerializeText::SerializeText(SerializeType arType, const std::string& szFileName)
    : m_arType(arType), m_szFileName(szFileName) {
  if (arType == SerializeType::read) {
    if (auto bytes = archive_file::ReadAll(szFileName)) {
      m_arFile = std::make_unique<CSerialzieTextStream>(arType, bytes->data(), static_cast<int64_t>(bytes->size()));
      return;
    }
  }
  // Also reached when a file to read gives no bytes object, so the archive starts on an empty
  // stream and m_arFile is set in either mode.
  m_arFile = std::make_unique<CSerialzieTextStream>(arType);
}

SerializeText::~SerializeText() {
  // A moved-from archive keeps its mode but has a null m_arFile, which Flush would dereference.
  if (m_arFile && m_arType != SerializeType::read && !m_szFileName.empty()) Close();
}

void SerializeText::Flush() {
  if (m_szFileName.empty() || m_arType == SerializeType::read) return;
  if (archive_file::Flush(m_szFileName, m_arType, m_bCreate, m_arFile->GetBuffer().data(), m_arFile->GetBufferSize())) {
    // Emptied only on success, so after a failure the bytes stay for another Flush.
    m_arFile->Flush();
  }
}

void SerializeText::Close() {
  Flush();
  m_bCreate = false;
  m_arType = SerializeType::read;
  m_szFileName.clear();
}

int32_t SerializeText::ReadCount(std::string_view szName) {
  int32_t n = 0;
  m_arFile->ReadValue(szName, n);
  // The cast folds negatives into the upper check: -1 becomes 4294967295 and yields 0, while
  // 1048576 still passes.
  return static_cast<uint32_t>(n) > kMaxCount ? 0 : n;
}

void SerializeText::WriteCount(std::string_view szName, size_t n) {
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::length_error("SerializeText: count too large");
  m_arFile->WriteValue(szName, static_cast<int32_t>(n));
}

void SerializeText::SerializeArray(std::string_view szName, std::vector<std::string>& aValue, std::string_view szKey) {
  if (IsLoading()) {
    const int32_t n = ReadCount(szName);
    aValue.clear();
    for (int32_t i = 0; i < n; ++i) {
      std::string s;
      m_arFile->ReadValue(szKey, s);
      aValue.push_back(std::move(s));
    }
  } else {
    WriteCount(szName, aValue.size());
    for (const std::string& s : aValue) m_arFile->WriteValue(szKey, s);
  }
}

}  // namespace emberlyn
