#pragma once
// Binary archive: one set of operations for both directions. A record describes its fields once
// as a sequence of ReadWriteValue calls and the archive's mode decides whether each call reads
// or writes. The bytes are the values in call order (see CSerialzieStream); readers never fail on
// short or damaged data: a value that does not fit leaves its target unchanged, a count that
// cannot be read or is out of range reads as zero.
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
#include "serialize/CSerialzieStream.h"
#include "serialize/ISerializable.h"
#include "serialize/SerializeType.h"

namespace emberlyn {

// Value types with a direct byte form in the archive.
template <class T>
concept ArchiveValue = ArchiveScalar<T> || std::same_as<T, engine::Vector3> || std::same_as<T, engine::Quaternion> ||
    std::same_as<T, engine::Rect> || std::same_as<T, engine::Bounds> || std::same_as<T, engine::Color32>;

template <class T>
concept ArchiveArrayItem =
    std::same_as<T, uint8_t> || std::same_as<T, int32_t> || std::same_as<T, uint32_t> || std::same_as<T, float> ||
    std::same_as<T, std::string> || std::same_as<T, engine::Vector3> || std::same_as<T, engine::Color32>;

// A record, or an owning pointer to one, that serializes itself.
template <class T>
concept SerializableRecord = std::derived_from<T, ISerializable>;
template <class P>
concept SerializableHolder = requires {
  typename P::element_type;
}
&&std::derived_from<typename P::element_type, ISerializable> &&
    (std::same_as<P, std::unique_ptr<typename P::element_type>> ||
     std::same_as<P, std::shared_ptr<typename P::element_type>>);

class CSerialize {
 public:
  static constexpr uint32_t kMaxCount = kArchiveMaxCount;

  template <class T>
  using SerializeValue = std::function<void(CSerialize&, T&)>;
  template <class T>
  using SerializeArrayNode = std::function<void(CSerialize&, T&)>;
  template <class K, class V>
  using SerializeIterator = std::function<void(CSerialize&, K&, V&)>;

  explicit CSerialize(SerializeType arType);
  // Read mode reads `buffer` in place (keep it alive); other modes copy it.
  CSerialize(SerializeType arType, const uint8_t* buffer, int64_t nBufSize);
  CSerialize(SerializeType arType, std::span<const uint8_t> buffer)
      : CSerialize(arType, buffer.data(), static_cast<int64_t>(buffer.size())) {}
  // A file-backed archive. Read mode loads the whole file (an empty stream when it is missing;
  // an existing file that cannot be read throws std::system_error). Writing modes touch the file
  // only when flushed.
  CSerialize(SerializeType arType, const std::string& szFileName);
  ~CSerialize();
  CSerialize(const CSerialize&) = delete;
  CSerialize& operator=(const CSerialize&) = delete;

  void ResetStream(SerializeType arType);
  void ResetStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize);

  // Shared archives for the main thread: finish with one before asking again.
  static CSerialize& ReadStream(const uint8_t* buffer, int64_t nBuffSize);
  static CSerialize& WriteStream();

  void SetVersion(int32_t nVersion) { m_nVersion = nVersion; }
  int32_t GetVersion() const { return m_nVersion; }
  void Flush();
  void Close();
  int32_t GetBufferSize() const { return m_arFile.GetBufferSize(); }
  std::span<const uint8_t> GetBuffer() const { return m_arFile.GetBuffer(); }
  bool IsLoading() const { return m_arType == SerializeType::read; }
  SerializeType mode() const { return m_arType; }
  const std::string& fileName() const { return m_szFileName; }
  CSerialzieStream& stream() { return m_arFile; }
  const CSerialzieStream& stream() const { return m_arFile; }

  // ---- per-type reads and writes ----
  template <ArchiveValue T>
  void Read(T& v) {
    m_arFile.ReadInt(v);
  }
  void Read(std::string& v) { m_arFile.ReadString(v); }
  template <ArchiveArrayItem T>
  void Read(std::optional<std::vector<T>>& v) {
    m_arFile.ReadIntArray(v);
  }
  void ReadStringUTF32(std::string& str, int64_t nLen) { m_arFile.ReadStringUTF32(str, nLen); }
  void ReadStringUTF8(std::string& str, int64_t nLen) { m_arFile.ReadStringUTF8(str, nLen); }
  void ReadArray(std::optional<std::vector<uint8_t>>& vArray, int64_t nLen) { m_arFile.ReadArray(vArray, nLen); }

  template <ArchiveValue T>
  void Write(const T& v) {
    m_arFile.WriteInt(v);
  }
  void Write(std::string_view v) { m_arFile.WriteString(v); }
  void Write(const std::string& v) { m_arFile.WriteString(v); }
  void Write(const char* v) { m_arFile.WriteString(v ? std::string_view(v) : std::string_view()); }
  template <ArchiveArrayItem T>
  void Write(const std::optional<std::vector<T>>& v) {
    m_arFile.WriteIntArray(v);
  }
  template <ArchiveArrayItem T>
  void Write(const std::vector<T>& v) {
    m_arFile.WriteIntArray(std::span<const T>(v));
  }
  void PushTextString(std::string_view str) { m_arFile.PushTextString(str); }
  void PushTextString(std::span<const uint8_t> bytes) { m_arFile.PushTextString(bytes); }
  void WriteStringUTF32(std::string_view str, int64_t nSize) { m_arFile.WriteStringUTF32(str, nSize); }
  void WriteStringUTF8(std::string_view str, int64_t nSize) { m_arFile.WriteStringUTF8(str, nSize); }
  void WriteArray(const std::optional<std::vector<uint8_t>>& vArray, int64_t nLen) {
    m_arFile.WriteArray(vArray, nLen);
  }

  // Reads that give `def` when the data does not hold the value.
  uint8_t ReadByte(uint8_t yDef) { return ReadOr(yDef); }
  bool ReadBool(bool bDef) { return ReadOr(bDef); }
  int16_t ReadInt16(int16_t nDef) { return ReadOr(nDef); }
  int32_t ReadInt32(int32_t nDef) { return ReadOr(nDef); }
  float ReadFloat(float fDef) { return ReadOr(fDef); }
  std::string ReadString(std::string szDef);

  // ---- read or write by mode ----
  template <ArchiveValue T>
  void ReadWriteValue(T& v) {
    if (IsLoading()) {
      m_arFile.ReadInt(v);
    } else {
      m_arFile.WriteInt(v);
    }
  }
  void ReadWriteValue(std::string& v) {
    if (IsLoading()) {
      m_arFile.ReadString(v);
    } else {
      m_arFile.WriteString(v);
    }
  }
  template <ArchiveArrayItem T>
  void ReadWriteValue(std::optional<std::vector<T>>& v) {
    if (IsLoading()) {
      m_arFile.ReadIntArray(v);
    } else {
      m_arFile.WriteIntArray(v);
    }
  }
  void ReadWriteStringUTF32(std::string& v, int64_t nSize) {
    IsLoading() ? m_arFile.ReadStringUTF32(v, nSize) : m_arFile.WriteStringUTF32(v, nSize);
  }
  void ReadWriteStringUTF8(std::string& v, int64_t nSize) {
    IsLoading() ? m_arFile.ReadStringUTF8(v, nSize) : m_arFile.WriteStringUTF8(v, nSize);
  }
  void ReadWriteArray(std::optional<std::vector<uint8_t>>& v, int64_t nSize) {
    IsLoading() ? m_arFile.ReadArray(v, nSize) : m_arFile.WriteArray(v, nSize);
  }

  // ---- generic values and containers ----

  // Gives an empty holder a new object, then lets `func` read or write it.
  template <class T, class F>
  requires std::invocable<F&, CSerialize&, T&>
  void ReadWriteValue(T& tValue, F&& func) {
    AutoNewElement(tValue);
    func(*this, tValue);
  }

  // A record (or an owning pointer to one, made when empty) serializes itself.
  template <SerializableHolder P>
  void ReadWriteValue(P& tValue) {
    AutoNewElement(tValue);
    tValue->Serialize(*this);
  }
  template <SerializableRecord T>
  void ReadWriteValue(T& tValue) {
    tValue.Serialize(*this);
  }

  template <class T>
  void AutoNewValue(T& tValue) {
    AutoNewElement(tValue);
  }

  // Only the count is stored; reading gives that many default elements (never absent).
  template <class T>
  void SerializeArray(std::optional<std::vector<T>>& aValue) {
    if (IsLoading()) {
      const int32_t n = ReadCount();
      aValue.emplace(static_cast<size_t>(n));
    } else {
      WriteCount(aValue ? aValue->size() : 0);
    }
  }

  void SerializeBaseArray(std::vector<std::string>& aValue);
  void SerializeBaseArray(std::vector<int32_t>& aValue);

  // Count, then `serializeFunc` for every element in order (both modes). Reading makes a new
  // array of `count` default elements, filled one by one as they are read.
  template <class T, class F>
  requires std::invocable<F&, CSerialize&, T&>
  void SerializeArray(std::optional<std::vector<T>>& aValue, F&& serializeFunc) {
    if (IsLoading()) {
      const int32_t n = ReadCount();
      aValue.emplace();
      for (int32_t i = 0; i < n && MoreItems(); ++i) {
        aValue->emplace_back();
        serializeFunc(*this, aValue->back());
      }
    } else {
      WriteCount(aValue ? aValue->size() : 0);
      if (aValue) {
        for (T& item : *aValue) serializeFunc(*this, item);
      }
    }
  }

  // Array of self-serializing records. Reading a count of 0 leaves the array absent; writing an
  // empty slot writes a fresh record (the array is not changed).
  template <SerializableHolder P>
  void SerializeObjectArray(std::optional<std::vector<P>>& aValue) {
    if (IsLoading()) {
      const int32_t n = ReadCount();
      if (n == 0) {
        aValue.reset();
        return;
      }
      aValue.emplace();
      for (int32_t i = 0; i < n && MoreItems(); ++i) {
        P item = MakeNewElement<P>();
        item->Serialize(*this);
        aValue->push_back(std::move(item));
      }
    } else {
      if (!aValue) {
        WriteCount(0);
        return;
      }
      WriteCount(aValue->size());
      for (P& item : *aValue) {
        if (item) {
          item->Serialize(*this);
        } else {
          typename P::element_type fresh;
          fresh.Serialize(*this);
        }
      }
    }
  }

  // List with a per-item callback. Reading makes each item new (a new object for owning
  // pointers) and keeps it when the callback leaves it present.
  template <class T, class F>
  requires std::invocable<F&, CSerialize&, T&>
  void SerializeArray(std::vector<T>& aValue, F&& serializeFunc) {
    if (IsLoading()) {
      const int32_t n = ReadCount();
      aValue.clear();
      for (int32_t i = 0; i < n && MoreItems(); ++i) {
        T item = MakeNewElement<T>();
        serializeFunc(*this, item);
        if (!ElementTraits<T>::IsNull(item)) aValue.push_back(std::move(item));
      }
    } else {
      WriteCount(aValue.size());
      for (T& item : aValue) serializeFunc(*this, item);
    }
  }

  // List of self-serializing records (values or owning pointers).
  template <class T>
  requires SerializableRecord<T> || SerializableHolder<T>
  void SerializeStructArray(std::vector<T>& aValue) {
    if (IsLoading()) {
      const int32_t n = ReadCount();
      aValue.clear();
      for (int32_t i = 0; i < n && MoreItems(); ++i) {
        T item = MakeNewElement<T>();
        SerializeItem(item);
        aValue.push_back(std::move(item));
      }
    } else {
      WriteCount(aValue.size());
      for (T& item : aValue) SerializeItem(item);
    }
  }

  // Dictionary of pairs through `serializeFunc`, which fills (or writes) one key and value. A pair
  // is stored when both are present; a repeated key replaces the earlier value. Reading stops at
  // the end of the data. Works with any map offering clear, insert_or_assign and pair iteration
  // (OrderedDictionary keeps the order of the data).
  template <class Map, class F>
  void SerializeDictionary(Map& aValue, F&& serializeFunc) {
    using K = std::remove_const_t<typename Map::value_type::first_type>;
    using V = typename Map::value_type::second_type;
    if (IsLoading()) {
      const int32_t n = ReadCount();
      aValue.clear();
      const bool outerShort = m_arFile.ShortRead();
      for (int32_t i = 0; i < n; ++i) {
        if (m_arFile.Remaining() <= 0) break;
        m_arFile.ClearShortRead();
        K key{};
        V value{};
        serializeFunc(*this, key, value);
        // A pair the data ends inside keeps defaults for what is missing, and is the last one;
        // one whose key was cut off has nothing to be found by.
        const bool cut = m_arFile.ShortRead();
        if (ElementTraits<K>::IsNull(key) || ElementTraits<V>::IsNull(value) || (cut && key == K{})) {
          if (cut) break;
          continue;
        }
        aValue.insert_or_assign(std::move(key), std::move(value));
        if (cut) break;
      }
      if (outerShort) m_arFile.SetShortRead(true);
    } else {
      WriteCount(aValue.size());
      for (auto& kv : aValue) {
        K key = kv.first;
        serializeFunc(*this, key, kv.second);
      }
    }
  }

 private:
  template <class T>
  T ReadOr(T def) {
    T v = def;
    m_arFile.ReadInt(v);
    return v;
  }
  // A container count: 0 when unreadable or outside 0 .. kMaxCount.
  int32_t ReadCount();
  // Lists grow as their items arrive and stop where the data ends, so a large count with
  // nothing behind it costs nothing.
  bool MoreItems() const { return m_arFile.Remaining() > 0; }
  void WriteCount(size_t n) { m_arFile.WriteInt(CSerialzieStream::CheckedCount(n)); }

  template <class T>
  void SerializeItem(T& item) {
    if constexpr (SerializableRecord<T>) {
      item.Serialize(*this);
    } else if (item) {
      item->Serialize(*this);
    } else {
      typename T::element_type fresh;
      fresh.Serialize(*this);
    }
  }

  CSerialzieStream m_arFile;
  SerializeType m_arType;
  std::string m_szFileName;
  int32_t m_nVersion = 0;
  bool m_bCreate = false;
  std::vector<uint8_t> m_fileBytes;  // a read archive's file contents, read in place
};

}  // namespace emberlyn
