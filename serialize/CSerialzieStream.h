#pragma once
// Growable byte buffer of the binary archive, with a position, a high-water size and a capacity.
// Values are stored little-endian (each field on its own, never a struct image), in call order,
// with no header; texts and arrays carry a 32-bit count in front.
//
// A read stream over a caller's buffer reads that buffer in place and never writes into it: the
// first write makes a private copy. Sizes and positions are computed in 64 bits; a size that a
// 32-bit field cannot hold throws std::length_error.
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/math/Types.h"
#include "serialize/SerializeType.h"

namespace emberlyn {

// Fixed-width values the archive stores directly: bool, 8- to 64-bit integers, float, double.
template <class T>
concept ArchiveScalar = std::same_as<T, bool> || std::same_as<T, float> || std::same_as<T, double> ||
    (std::integral<T> && !std::same_as<T, char> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
     !std::same_as<T, char16_t> && !std::same_as<T, char32_t>);

// The value with its bytes in little-endian order (a no-op on little-endian hosts).
template <class U>
constexpr U FromLittleEndian(U u) {
  if constexpr (std::endian::native == std::endian::big && sizeof(U) > 1) {
    U r = 0;
    for (size_t i = 0; i < sizeof(U); ++i) r = static_cast<U>((r << 8) | ((u >> (8 * i)) & 0xFF));
    return r;
  } else {
    return u;
  }
}

class CSerialzieStream {
 public:
  enum class SeekOrigin : int32_t { Begin = 0, Current = 1, End = 2 };

  explicit CSerialzieStream(SerializeType arType = SerializeType::read);
  CSerialzieStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize);
  CSerialzieStream(const CSerialzieStream&) = delete;
  CSerialzieStream& operator=(const CSerialzieStream&) = delete;

  // Size and position 0; the storage (and its old bytes) stays.
  void ResetStream(SerializeType arType);
  // Read mode: reads `buffer` in place (the caller keeps it alive and unchanged in length).
  // Other modes: a private copy of its first nBufSize bytes (zeros for a null buffer).
  void ResetStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize);

  void reserve(int64_t nSizeMax);
  void auto_grow(int64_t nGrowSize) {
    if (nGrowSize > 0 && static_cast<int64_t>(m_nPos) + nGrowSize > m_nSizeMax) Grow(nGrowSize);
  }

  void AutoSwapInt(int nIntSize, int64_t nPos);
  void swap_int(int nIntSize, int64_t nPos);

  // The storage (its length is the capacity, possibly longer than the data).
  std::span<const uint8_t> GetBuffer() const { return {m_pData, static_cast<size_t>(m_nSizeMax)}; }
  int32_t GetBufferSize() const { return m_nPos; }
  int32_t capacity() const { return m_nSizeMax; }
  SerializeType mode() const { return m_arType; }

  bool CanRead() const { return m_arType == SerializeType::read; }
  bool CanSeek() const { return true; }
  bool CanWrite() const { return m_arType != SerializeType::read; }
  int64_t Length() const { return m_nSize; }
  int64_t Position() const { return m_nPos; }
  void SetPosition(int64_t value) { Seek(value, SeekOrigin::Begin); }
  void Flush() { m_nPos = m_nSize = 0; }
  int32_t Read(uint8_t* buffer, int64_t offset, int64_t count);
  int64_t Seek(int64_t offset, SeekOrigin origin);
  void SetLength(int64_t value);
  void Write(const uint8_t* buffer, int64_t offset, int64_t count);
  static void CopyArray(const uint8_t* src, int64_t nSrcOffset, uint8_t* des, int64_t nDesOffset, int64_t count);

  // Bytes left for typed reads (they are bounded by the capacity).
  int64_t Remaining() const {
    const int64_t r = static_cast<int64_t>(m_nSizeMax) - m_nPos;
    return r > 0 ? r : 0;
  }

  // Set by any typed read that found too few bytes (or a damaged count); cleared by the caller.
  bool ShortRead() const { return m_bShortRead; }
  void ClearShortRead() { m_bShortRead = false; }
  void SetShortRead(bool v) { m_bShortRead = v; }

  // ---- typed values ----
  // Scalars: false (target unchanged, position kept) when the value does not fit.
  template <ArchiveScalar T>
  bool ReadInt(T& v) {
    constexpr int W = sizeof(T);
    if (static_cast<int64_t>(m_nPos) + W > m_nSizeMax) {
      m_bShortRead = true;
      return false;
    }
    const uint8_t* p = m_pData + m_nPos;
    if constexpr (std::same_as<T, bool>) {
      v = p[0] != 0;
    } else {
      using U = std::make_unsigned_t<
          std::conditional_t<std::is_floating_point_v<T>, std::conditional_t<W == 4, int32_t, int64_t>, T>>;
      U u;
      std::memcpy(&u, p, W);
      v = std::bit_cast<T>(FromLittleEndian(u));
    }
    m_nPos += W;
    return true;
  }

  template <ArchiveScalar T>
  void WriteInt(T v) {
    constexpr int W = sizeof(T);
    uint8_t* p = BeginWrite(W);
    // Counters first: the byte stores below may alias them.
    const int32_t pos = m_nPos + W;
    const int32_t size = pos > m_nSize ? pos : m_nSize;
    if constexpr (std::same_as<T, bool>) {
      p[0] = v ? 1 : 0;
    } else {
      using U = std::make_unsigned_t<
          std::conditional_t<std::is_floating_point_v<T>, std::conditional_t<W == 4, int32_t, int64_t>, T>>;
      const U u = FromLittleEndian(std::bit_cast<U>(v));  // the same swap both ways
      std::memcpy(p, &u, W);
    }
    m_nPos = pos;
    m_nSize = size;
  }

  // Engine value types. Vectors and quaternions read the components that fit; rectangles and
  // bounds count missing edges as 0 and are always set; a colour needs all four bytes.
  void ReadInt(engine::Vector3& v);
  void ReadInt(engine::Quaternion& v);
  void ReadInt(engine::Rect& v);
  void ReadInt(engine::Bounds& v);
  void ReadInt(engine::Color32& v);
  void WriteInt(const engine::Vector3& v);
  void WriteInt(const engine::Quaternion& v);
  void WriteInt(const engine::Rect& v);
  void WriteInt(const engine::Bounds& v);
  void WriteInt(const engine::Color32& v);

  // Texts: int32 byte count + UTF-8. Returns false when the data does not hold a text (count
  // unreadable, negative or past the data); `str` is then empty.
  bool ReadString(std::string& str);
  void WriteString(std::string_view str);
  void PushTextString(std::string_view str);
  void PushTextString(std::span<const uint8_t> bytes);

  // Fixed-width fields; a negative width counts as 0.
  void ReadStringUTF8(std::string& str, int64_t nLen);
  void WriteStringUTF8(std::string_view str, int64_t nSize);
  void ReadStringUTF32(std::string& str, int64_t nLen);
  void WriteStringUTF32(std::string_view str, int64_t nSize);
  void ReadArray(std::optional<std::vector<uint8_t>>& vArray, int64_t nLen);
  void WriteArray(const std::optional<std::vector<uint8_t>>& vArray, int64_t nLen);
  void WriteArray(std::span<const uint8_t> vArray, int64_t nLen);

  // Counted arrays; absent and empty arrays are both written as the count 0, which reads back
  // as absent.
  void ReadIntArray(std::optional<std::vector<uint8_t>>& v);
  void ReadIntArray(std::optional<std::vector<int32_t>>& v);
  void ReadIntArray(std::optional<std::vector<uint32_t>>& v);
  void ReadIntArray(std::optional<std::vector<float>>& v);
  void ReadIntArray(std::optional<std::vector<std::string>>& v);
  void ReadIntArray(std::optional<std::vector<engine::Vector3>>& v);
  void ReadIntArray(std::optional<std::vector<engine::Color32>>& v);
  template <class T>
  void WriteIntArray(const std::optional<std::vector<T>>& v) {
    if (!v) {
      WriteInt(int32_t{0});
      return;
    }
    WriteIntArray(std::span<const T>(*v));
  }
  template <class T>
  void WriteIntArray(std::span<const T> v) {
    WriteInt(CheckedCount(v.size()));
    if constexpr (std::same_as<T, uint8_t>) {
      Write(v.data(), 0, static_cast<int64_t>(v.size()));
    } else {
      for (const T& item : v) WriteItem(item);
    }
  }

  static int32_t CheckedCount(size_t n);

 private:
  void Grow(int64_t n);
  uint8_t* Mutable();  // private storage, copied from a shared buffer first
  // Room for n bytes at the position; bytes between the size and the position become 0.
  uint8_t* BeginWrite(int64_t n) {
    auto_grow(n);
    if (m_bShared || m_nPos > m_nSize) PrepareWrite();
    return m_pOwn.get() + m_nPos;
  }
  void EndWrite(int64_t n) {
    m_nPos += static_cast<int32_t>(n);
    if (m_nPos > m_nSize) m_nSize = m_nPos;
  }
  void PrepareWrite();
  void RaiseSize(int64_t newSize);
  void AdvanceClamped(int64_t n);
  template <class T>
  void ReadFixedArray(std::optional<std::vector<T>>& v, int64_t itemSize);
  void WriteItem(const std::string& s) { WriteString(s); }
  void WriteItem(const engine::Vector3& s) { WriteInt(s); }
  void WriteItem(const engine::Color32& s) { WriteInt(s); }
  template <ArchiveScalar T>
  void WriteItem(T s) {
    WriteInt(s);
  }

  std::unique_ptr<uint8_t[]> m_pOwn;  // private storage
  const uint8_t* m_pData = nullptr;   // the storage read from: m_pOwn or the caller's buffer
  bool m_bShared = false;
  int32_t m_nSize = 0;
  int32_t m_nSizeMax = 0;
  int32_t m_nPos = 0;
  SerializeType m_arType = SerializeType::read;
  bool m_bLittleByte = true;
  bool m_bShortRead = false;
};

}  // namespace emberlyn
