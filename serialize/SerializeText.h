#pragma once
// Text archive: the readable twin of CSerialize. Same modes, same read-or-write-by-mode
// operations and the same file handling, but every value is one "name:value" line ended by
// CR LF. Values are read back by position; names are skipped.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/ElementTraits.h"
#include "engine/math/Types.h"
#include "serialize/CSerialzieTextStream.h"
#include "serialize/SerializeType.h"

namespace emberlyn {

template <class T>
concept TextArchiveValue = std::same_as<T, bool> || std::same_as<T, uint8_t> || std::same_as<T, int16_t> ||
    std::same_as<T, int32_t> || std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, std::string> ||
    std::same_as<T, engine::Vector3> || std::same_as<T, engine::Quaternion> || std::same_as<T, engine::Rect> ||
    std::same_as<T, engine::Bounds>;

template <class T>
concept TextArchiveArrayItem = std::same_as<T, int32_t> || std::same_as<T, std::string>;

class SerializeText {
 public:
  static constexpr uint32_t kMaxCount = kArchiveMaxCount;

  template <class T>
  using SerializeArrayNode = std::function<void(SerializeText&, T&)>;
  template <class K, class V>
  using SerializeIterator = std::function<void(SerializeText&, K&, V&)>;

  explicit SerializeText(SerializeType arType);
  // The buffer is copied in every mode.
  SerializeText(SerializeType arType, const uint8_t* pData, int64_t nDataSize);
  // A file-backed archive, as CSerialize's.
  SerializeText(SerializeType arType, const std::string& szFileName);
  // An archive over a copy of `text`.
  static SerializeText FromText(SerializeType arType, std::string_view text) {
    return SerializeText(arType, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()));
  }
  ~SerializeText();
  SerializeText(const SerializeText&) = delete;
  SerializeText& operator=(const SerializeText&) = delete;
  SerializeText(SerializeText&&) = default;

  void SetVersion(int32_t nVersion) { m_nVersion = nVersion; }
  int32_t GetVersion() const { return m_nVersion; }
  void Flush();
  void Close();
  std::span<const uint8_t> GetBuffer() const { return m_arFile->GetBuffer(); }
  int32_t GetBufferSize() const { return m_arFile->GetBufferSize(); }
  // The text written so far.
  std::string_view text() const {
    return {reinterpret_cast<const char*>(m_arFile->GetBuffer().data()), static_cast<size_t>(GetBufferSize())};
  }
  bool IsLoading() const { return m_arType == SerializeType::read; }
  SerializeType mode() const { return m_arType; }
  CSerialzieTextStream& stream() { return *m_arFile; }

  template <TextArchiveValue T>
  void Read(std::string_view szName, T& v) {
    m_arFile->ReadValue(szName, v);
  }
  template <TextArchiveArrayItem T>
  void Read(std::string_view szName, std::optional<std::vector<T>>& v) {
    m_arFile->ReadArray(szName, v);
  }
  template <TextArchiveValue T>
  void Write(std::string_view szName, const T& v) {
    m_arFile->WriteValue(szName, v);
  }
  void Write(std::string_view szName, const char* v) { m_arFile->WriteValue(szName, v); }
  template <TextArchiveArrayItem T>
  void Write(std::string_view szName, const std::optional<std::vector<T>>& v) {
    m_arFile->WriteArray(szName, v);
  }

  template <TextArchiveValue T>
  void ReadWriteValue(std::string_view szName, T& v) {
    if (IsLoading()) {
      m_arFile->ReadValue(szName, v);
    } else {
      m_arFile->WriteValue(szName, v);
    }
  }
  template <TextArchiveArrayItem T>
  void ReadWriteValue(std::string_view szName, std::optional<std::vector<T>>& v) {
    if (IsLoading()) {
      m_arFile->ReadArray(szName, v);
    } else {
      m_arFile->WriteArray(szName, v);
    }
  }

  // Count only; reading gives that many default elements, absent for 0.
  template <class T>
  void SerializeArray(std::string_view szName, std::optional<std::vector<T>>& aValue) {
    if (IsLoading()) {
      const int32_t n = ReadCount(szName);
      if (n == 0) {
        aValue.reset();
      } else {
        aValue.emplace(static_cast<size_t>(n));
      }
    } else {
      WriteCount(szName, aValue ? aValue->size() : 0);
    }
  }

  // Count, then the callback for every element in order (reading makes `count` default elements).
  template <class T, class F>
  requires std::invocable<F&, SerializeText&, T&>
  void SerializeArray(std::string_view szName, std::optional<std::vector<T>>& aValue, F&& serializeFunc) {
    if (IsLoading()) {
      const int32_t n = ReadCount(szName);
      aValue.emplace();
      for (int32_t i = 0; i < n; ++i) {
        aValue->emplace_back();
        serializeFunc(*this, aValue->back());
      }
    } else {
      WriteCount(szName, aValue ? aValue->size() : 0);
      if (aValue) {
        for (T& item : *aValue) serializeFunc(*this, item);
      }
    }
  }

  // List of texts: the count, then one line named szKey per text.
  void SerializeArray(std::string_view szName, std::vector<std::string>& aValue, std::string_view szKey);

  // List with a per-item callback; an item the callback leaves empty is dropped.
  template <class T, class F>
  requires std::invocable<F&, SerializeText&, T&>
  void SerializeArray(std::string_view szName, std::vector<T>& aValue, F&& serializeFunc) {
    if (IsLoading()) {
      const int32_t n = ReadCount(szName);
      aValue.clear();
      for (int32_t i = 0; i < n; ++i) {
        T item = MakeNewElement<T>();
        serializeFunc(*this, item);
        if (!ElementTraits<T>::IsNull(item)) aValue.push_back(std::move(item));
      }
    } else {
      WriteCount(szName, aValue.size());
      for (T& item : aValue) serializeFunc(*this, item);
    }
  }

  // Pairs through the callback; stored when both are present, a repeated key replaces the earlier
  // value; reading stops at the end of the data.
  template <class Map, class F>
  void SerializeDictionary(std::string_view szName, Map& aValue, F&& serializeFunc) {
    using K = std::remove_const_t<typename Map::value_type::first_type>;
    using V = typename Map::value_type::second_type;
    if (IsLoading()) {
      const int32_t n = ReadCount(szName);
      aValue.clear();
      const bool outerShort = m_arFile->ShortRead();
      for (int32_t i = 0; i < n; ++i) {
        if (m_arFile->Position() >= m_arFile->GetBufferSize()) break;
        m_arFile->SetShortRead(false);
        K key{};
        V value{};
        serializeFunc(*this, key, value);
        // A pair the data ends inside keeps defaults for what is missing, and is the last one;
        // one whose key was cut off has nothing to be found by.
        const bool cut = m_arFile->ShortRead();
        if (ElementTraits<K>::IsNull(key) || ElementTraits<V>::IsNull(value) || (cut && key == K{})) {
          if (cut) break;
          continue;
        }
        aValue.insert_or_assign(std::move(key), std::move(value));
        if (cut) break;
      }
      if (outerShort) m_arFile->SetShortRead(true);
    } else {
      WriteCount(szName, aValue.size());
      for (auto& kv : aValue) {
        K key = kv.first;
        serializeFunc(*this, key, kv.second);
      }
    }
  }

 private:
  int32_t ReadCount(std::string_view szName);
  void WriteCount(std::string_view szName, size_t n);

  std::unique_ptr<CSerialzieTextStream> m_arFile;
  SerializeType m_arType;
  std::string m_szFileName;
  int32_t m_nVersion = 0;
  bool m_bCreate = false;
};

}  // namespace emberlyn
