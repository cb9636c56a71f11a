/*
 * Holds a growable byte buffer with one position, from which values, texts and counted arrays are
 * read and to which they are written in call order. Bytes below m_nSize are data, and those from
 * there to m_nSizeMax are spare capacity that may hold leftovers. m_pData points either at a
 * caller's buffer, marked by m_bShared, or at m_pOwn; Mutable and reserve switch from the first to
 * the second before bytes are changed. Writers take a pointer from BeginWrite, fill it and finish
 * with EndWrite. Readers mostly report missing data through m_bShortRead instead of throwing.
 */
#include "serialize/CSerialzieStream.h"

#include <functional>
#include <vector>

#include <algorithm>
#include <stdexcept>

#include "serialize/StreamGrowth.h"
#include "serialize/TextCodec.h"

namespace emberlyn {

namespace {
// Sizes and positions are stored as int32_t, so nothing may grow past this; sums are done in 64
// bits and checked or clamped before narrowing.
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

bool HostIsLittleEndian() { return std::endian::native == std::endian::little; }
}  // namespace

CSerialzieStream::CSerialzieStream(SerializeType arType) { ResetStream(arType); }

CSerialzieStream::CSerialzieStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize) {
  ResetStream(arType, buffer, nBufSize);
}

// Keeps the storage and its capacity so a reused stream need not allocate again. The old bytes
// stay in place, which is why later gaps have to be zeroed.
void CSerialzieStream::ResetStream(SerializeType arType) {
  m_nSize = 0;
  m_nPos = 0;
  m_arType = arType;
  m_bLittleByte = HostIsLittleEndian();
}

void CSerialzieStream::ResetStream(SerializeType arType, const uint8_t* buffer, int64_t nBufSize) {
  if (nBufSize < 0) nBufSize = 0;
  if (nBufSize > kMaxSize) throw std::length_error("CSerialzieStream: buffer too large");
  // Borrowed without copying, so the buffer must outlive its use by this stream.
  if (arType == SerializeType::read && buffer != nullptr) {
    m_pOwn.reset();
    m_pData = buffer;
    m_bShared = true;
  } else {
    if (buffer != nullptr && nBufSize > 0) {
      m_pOwn = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(nBufSize));
      std::memcpy(m_pOwn.get(), buffer, static_cast<size_t>(nBufSize));
    } else {
      // With no source buffer the storage starts as nBufSize zero bytes, and they count as data.
      m_pOwn = std::make_unique<uint8_t[]>(static_cast<size_t>(nBufSize));
    }
    m_pData = m_pOwn.get();
    m_bShared = false;
  }
  // Size and capacity are equal after this reset and the position is 0, so writing starts over the
  // given bytes instead of after them.
  m_nSize = m_nSizeMax = static_cast<int32_t>(nBufSize);
  m_nPos = 0;
  m_arType = arType;
  m_bLittleByte = HostIsLittleEndian();
}

void CSerialzieStream::reserve(int64_t nSizeMax) {
  if (m_nSizeMax >= nSizeMax) return;
  if (nSizeMax > kMaxSize) throw std::length_error("CSerialzieStream: size too large");
  // Left uninitialised: bytes past the size are zeroed when a seek or a gap exposes them, and
  // the rest is about to be written.
  auto fresh = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(nSizeMax));
  // Carries over just the bytes below m_nSize. A pointer into the old storage is no longer valid
  // after this, unless it was the caller's own buffer.
  if (m_nSize > 0) std::memcpy(fresh.get(), m_pData, static_cast<size_t>(m_nSize));
  m_pOwn = std::move(fresh);
  m_pData = m_pOwn.get();
  m_bShared = false;
  m_nSizeMax = static_cast<int32_t>(nSizeMax);
}

void CSerialzieStream::Grow(int64_t n) { reserve(detail::NextStreamCapacity(m_nPos, n, m_nSizeMax)); }

// Copy on write: a borrowed buffer is duplicated before its first change, so the caller's bytes
// stay as they were. The returned pointer holds until the storage is next replaced.
uint8_t* CSerialzieStream::Mutable() {
  if (m_bShared) {
    auto copy = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(m_nSizeMax));
    if (m_nSizeMax > 0) std::memcpy(copy.get(), m_pData, static_cast<size_t>(m_nSizeMax));
    m_pOwn = std::move(copy);
    m_pData = m_pOwn.get();
    m_bShared = false;
  }
  return m_pOwn.get();
}

// Zeroes the gap when the position lies past the data: with size 4 and position 10, bytes 4 to 9
// are cleared. Capacity must already reach the position, since nothing here checks it.
void CSerialzieStream::PrepareWrite() {
  uint8_t* p = Mutable();
  if (m_nPos > m_nSize) std::memset(p + m_nSize, 0, static_cast<size_t>(m_nPos - m_nSize));
}

// Exposes capacity as data, zeroing it first. Callers must keep newSize within m_nSizeMax; Seek
// and SetLength do so by clamping.
void CSerialzieStream::RaiseSize(int64_t newSize) {
  if (newSize <= m_nSize) return;
  uint8_t* p = Mutable();
  std::memset(p + m_nSize, 0, static_cast<size_t>(newSize - m_nSize));
  m_nSize = static_cast<int32_t>(newSize);
}

// May leave the position beyond the data, or even the capacity. Skipping a fixed-width field thus
// moves by its full width even when its bytes are missing, and Read then finds nothing left.
void CSerialzieStream::AdvanceClamped(int64_t n) {
  m_nPos = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_nPos) + n, kMaxSize));
}

void CSerialzieStream::swap_int(int nIntSize, int64_t nPos) {
  if (nIntSize != 2 && nIntSize != 4 && nIntSize != 8) return;
  if (nPos < 0 || nPos + nIntSize > m_nSizeMax) return;
  uint8_t* p = Mutable() + nPos;
  std::reverse(p, p + nIntSize);
}

// Stored integers are little-endian; a big-endian host reverses the bytes in place, and other
// hosts do nothing.
void CSerialzieStream::AutoSwapInt(int nIntSize, int64_t nPos) {
  if (!m_bLittleByte) swap_int(nIntSize, nPos);
}

int32_t CSerialzieStream::Read(uint8_t* buffer, int64_t offset, int64_t count) {
  // Negative when the position is past the data, so that case returns 0 just like the end of the
  // stream.
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(m_nSize) - m_nPos);
  if (n <= 0) return 0;
  std::memcpy(buffer + offset, m_pData + m_nPos, static_cast<size_t>(n));
  m_nPos += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

int64_t CSerialzieStream::Seek(int64_t offset, SeekOrigin origin) {
  auto plus = [](int64_t base, int64_t off) {
    int64_t r;
    // Saturates on overflow, so the clamp below still lands on the proper end.
    if (__builtin_add_overflow(base, off, &r)) return off > 0 ? INT64_MAX : INT64_MIN;
    return r;
  };
  int64_t pos = m_nPos;
  switch (origin) {
    case SeekOrigin::Begin:
      pos = offset;
      break;
    case SeekOrigin::Current:
      pos = plus(m_nPos, offset);
      break;
    case SeekOrigin::End:
      pos = plus(m_nSize, offset);
      break;
    default:
      break;
  }
  // The upper limit is the capacity, not the data size. With size 10 and capacity 16, seeking to
  // 100 stops at 16; a writing stream then has size 16 with six new zero bytes, while a reading
  // one keeps size 10.
  pos = std::clamp<int64_t>(pos, 0, m_nSizeMax);
  m_nPos = static_cast<int32_t>(pos);
  // A gap opened by seeking past the data reads as zeros, not as bytes of an earlier use.
  if (m_arType != SerializeType::read && pos > m_nSize) RaiseSize(pos);
  return m_nPos;
}

void CSerialzieStream::SetLength(int64_t value) {
  // Clamped to the capacity, so a larger value does not allocate.
  const int64_t size = std::clamp<int64_t>(value, 0, m_nSizeMax);
  if (m_arType != SerializeType::read && size > m_nSize) {
    RaiseSize(size);
  } else {
    m_nSize = static_cast<int32_t>(size);
  }
  if (m_nPos > m_nSize) m_nPos = m_nSize;
}

void CSerialzieStream::Write(const uint8_t* buffer, int64_t offset, int64_t count) {
  // Bytes from this stream's own storage (copying a part of what was written) would dangle once
  // the storage grows: they are copied out first.
  std::vector<uint8_t> own;
  // The offset is ignored for an empty write, where buffer may be null.
  const uint8_t* src = buffer + (count > 0 ? offset : 0);
  // std::less orders unrelated pointers too, which the built-in comparison does not promise.
  const std::less<const uint8_t*> before;
  if (count > 0 && m_pData && !before(src, m_pData) && before(src, m_pData + m_nSizeMax)) {
    own.assign(src, src + count);
    src = own.data();
  }
  auto_grow(count);
  if (count <= 0) return;
  uint8_t* p = BeginWrite(count);
  std::memmove(p, src, static_cast<size_t>(count));
  EndWrite(count);
}

// Copies forward one byte at a time, which matters when the ranges overlap. Copying 3 bytes from
// offset 0 to offset 1 of 1,2,3,4 gives 1,1,1,1; memmove would give 1,1,2,3.
void CSerialzieStream::CopyArray(const uint8_t* src, int64_t nSrcOffset, uint8_t* des, int64_t nDesOffset,
                                 int64_t count) {
  for (int64_t i = 0; i < count; ++i) des[nDesOffset + i] = src[nSrcOffset + i];
}

int32_t CSerialzieStream::CheckedCount(size_t n) {
  if (n > static_cast<size_t>(kMaxSize)) throw std::length_error("CSerialzieStream: count too large");
  return static_cast<int32_t>(n);
}

// ---- engine value types ----

void CSerialzieStream::ReadInt(engine::Vector3& v) {
  ReadInt(v.x);
  ReadInt(v.y);
  ReadInt(v.z);
}

void CSerialzieStream::ReadInt(engine::Quaternion& v) {
  ReadInt(v.x);
  ReadInt(v.y);
  ReadInt(v.z);
  ReadInt(v.w);
}

// Stored as two corners, not as position and size: x 1, y 2, width 3, height 4 is written as 1, 2,
// 4, 6. Components that cannot be read become 0, since the target is rebuilt from the local array.
void CSerialzieStream::ReadInt(engine::Rect& v) {
  float e[4] = {0, 0, 0, 0};
  for (float& f : e) ReadInt(f);
  v = engine::Rect::MinMaxRect(e[0], e[1], e[2], e[3]);
}

void CSerialzieStream::ReadInt(engine::Bounds& v) {
  float e[6] = {0, 0, 0, 0, 0, 0};
  for (float& f : e) ReadInt(f);
  v.SetMinMax({e[0], e[1], e[2]}, {e[3], e[4], e[5]});
}

// Alpha comes first in the stream, then red, green and blue; WriteInt must keep the same order.
// The colour is read whole or left unchanged.
void CSerialzieStream::ReadInt(engine::Color32& v) {
  if (static_cast<int64_t>(m_nPos) + 4 > m_nSizeMax) {
    m_bShortRead = true;
    return;
  }
  const uint8_t* p = m_pData + m_nPos;
  v.a = p[0];
  v.r = p[1];
  v.g = p[2];
  v.b = p[3];
  m_nPos += 4;
}

void CSerialzieStream::WriteInt(const engine::Vector3& v) {
  WriteInt(v.x);
  WriteInt(v.y);
  WriteInt(v.z);
}

void CSerialzieStream::WriteInt(const engine::Quaternion& v) {
  WriteInt(v.x);
  WriteInt(v.y);
  WriteInt(v.z);
  WriteInt(v.w);
}

void CSerialzieStream::WriteInt(const engine::Rect& v) {
  WriteInt(v.xMin());
  WriteInt(v.yMin());
  WriteInt(v.xMax());
  WriteInt(v.yMax());
}

void CSerialzieStream::WriteInt(const engine::Bounds& v) {
  WriteInt(v.min());
  WriteInt(v.max());
}

void CSerialzieStream::WriteInt(const engine::Color32& v) {
  uint8_t* p = BeginWrite(4);
  p[0] = v.a;
  p[1] = v.r;
  p[2] = v.g;
  p[3] = v.b;
  EndWrite(4);
}

// ---- texts ----

bool CSerialzieStream::ReadString(std::string& str) {
  int32_t n = 0;
  if (!ReadInt(n)) {
    str.clear();
    return false;
  }
  // The count is in bytes and is checked before any are touched. When it is refused, the text is
  // emptied and the position stays just after the count.
  if (n < 0 || n > Remaining()) {
    m_bShortRead = true;
    str.clear();
    return false;
  }
  str = textcodec::SanitizeUtf8(m_pData + m_nPos, static_cast<size_t>(n));
  // Moves by the stored count, because cleaning the text may change its length.
  m_nPos += n;
  return true;
}

// "abc" takes 7 bytes: a 4-byte count of 3, then the three bytes. There is no terminator.
void CSerialzieStream::WriteString(std::string_view str) {
  WriteInt(CheckedCount(str.size()));
  PushTextString(str);
}

void CSerialzieStream::PushTextString(std::string_view str) {
  Write(reinterpret_cast<const uint8_t*>(str.data()), 0, static_cast<int64_t>(str.size()));
}

void CSerialzieStream::PushTextString(std::span<const uint8_t> bytes) {
  Write(bytes.data(), 0, static_cast<int64_t>(bytes.size()));
}

// Reads a field of fixed width whose text ends at the first zero byte or at the full width. With
// nLen 8 and "abc" followed by zeros, the result is "abc" and the position still moves by 8, so
// the next field lines up.
void CSerialzieStream::ReadStringUTF8(std::string& str, int64_t nLen) {
  str.clear();
  if (nLen <= 0) return;
  if (static_cast<int64_t>(m_nPos) + nLen <= m_nSizeMax) {
    const uint8_t* p = m_pData + m_nPos;
    const void* zero = std::memchr(p, 0, static_cast<size_t>(nLen));
    const size_t len = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : static_cast<size_t>(nLen);
    str = textcodec::SanitizeUtf8(p, len);
  } else {
    m_bShortRead = true;
  }
  AdvanceClamped(nLen);
}

void CSerialzieStream::WriteStringUTF8(std::string_view str, int64_t nSize) {
  if (nSize <= 0) return;
  uint8_t* p = BeginWrite(nSize);
  // A longer text is cut by bytes, not characters, and a shorter one is padded with zeros. A text
  // that fills the field has no terminator, which ReadStringUTF8 accepts.
  const size_t n = std::min<size_t>(str.size(), static_cast<size_t>(nSize));
  std::memcpy(p, str.data(), n);
  std::memset(p + n, 0, static_cast<size_t>(nSize) - n);
  EndWrite(nSize);
}

void CSerialzieStream::ReadStringUTF32(std::string& str, int64_t nLen) {
  str.clear();
  if (nLen <= 0) return;
  const int64_t bytes = nLen * 4;  // nLen fits in 64 bits with room: widths come from int32 callers
  if (nLen <= kMaxSize && static_cast<int64_t>(m_nPos) + bytes <= m_nSizeMax) {
    const uint8_t* p = m_pData + m_nPos;
    for (int64_t i = 0; i < nLen; ++i, p += 4) {
      // Assembled byte by byte, so the result does not depend on the host's byte order.
      const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      if (u == 0) break;
      textcodec::AppendUtf8(str, static_cast<char32_t>(u));
    }
  } else {
    m_bShortRead = true;
  }
  // Unlike ReadArray, the full width is skipped even when the field did not fit.
  AdvanceClamped(nLen > kMaxSize ? kMaxSize : bytes);
}

void CSerialzieStream::WriteStringUTF32(std::string_view str, int64_t nSize) {
  if (nSize <= 0) return;
  // Keeps nSize * 4 within the largest stream size; nSize counts code points, not bytes.
  if (nSize > kMaxSize / 4) throw std::length_error("CSerialzieStream: field too wide");
  const std::u32string units = textcodec::ToCodePoints(str);
  const int64_t bytes = nSize * 4;
  uint8_t* p = BeginWrite(bytes);
  std::memset(p, 0, static_cast<size_t>(bytes));
  const size_t n = std::min<size_t>(units.size(), static_cast<size_t>(nSize));
  for (size_t i = 0; i < n; ++i) {
    const uint32_t u = units[i];
    // Low byte first: U+20AC is stored as AC 20 00 00.
    for (int b = 0; b < 4; ++b) p[i * 4 + b] = static_cast<uint8_t>(u >> (8 * b));
  }
  EndWrite(bytes);
}

void CSerialzieStream::ReadArray(std::optional<std::vector<uint8_t>>& vArray, int64_t nLen) {
  if (nLen < 0) return;
  if (nLen > kMaxSize) throw std::length_error("CSerialzieStream: field too wide");
  if (!vArray) vArray.emplace(static_cast<size_t>(nLen));
  // A target shorter than the field is extended, never written past its end.
  if (static_cast<int64_t>(vArray->size()) < nLen) vArray->resize(static_cast<size_t>(nLen));
  // Copies what is there. For nLen 8 with 5 bytes left, 5 are copied, the last 3 elements keep
  // their earlier values (0 in a new array), and the position moves by 5. A target longer than
  // nLen keeps its tail.
  const int64_t n = std::min<int64_t>(nLen, Remaining());
  if (n < nLen) m_bShortRead = true;
  if (n <= 0) return;
  std::memcpy(vArray->data(), m_pData + m_nPos, static_cast<size_t>(n));
  m_nPos += static_cast<int32_t>(n);
}

void CSerialzieStream::WriteArray(const std::optional<std::vector<uint8_t>>& vArray, int64_t nLen) {
  if (vArray) {
    WriteArray(std::span<const uint8_t>(*vArray), nLen);
  } else {
    WriteArray(std::span<const uint8_t>(), nLen);
  }
}

// The field takes nLen bytes whatever the array holds: extra bytes are dropped and missing ones
// written as zeros, so an absent array becomes all zeros.
void CSerialzieStream::WriteArray(std::span<const uint8_t> vArray, int64_t nLen) {
  if (nLen <= 0) return;
  uint8_t* p = BeginWrite(nLen);
  const size_t n = std::min<size_t>(vArray.size(), static_cast<size_t>(nLen));
  if (n > 0) std::memcpy(p, vArray.data(), n);
  std::memset(p + n, 0, static_cast<size_t>(nLen) - n);
  EndWrite(nLen);
}

// ---- counted arrays ----

template <class T>
void CSerialzieStream::ReadFixedArray(std::optional<std::vector<T>>& v, int64_t itemSize) {
  int32_t n = 0;
  if (!ReadInt(n)) {
    v.reset();
    return;
  }
  // itemSize is the width in the stream, so 100 Vector3 items need 1200 bytes. The product is
  // taken in 64 bits, so a huge count cannot wrap. A count of 0 gives an absent array without
  // marking a short read; a negative or oversized one marks it.
  if (n <= 0 || static_cast<int64_t>(n) * itemSize > Remaining()) {
    if (n != 0) m_bShortRead = true;
    v.reset();
    return;
  }
  // The count has been checked against the bytes present, so this allocation is bounded by them.
  std::vector<T> items(static_cast<size_t>(n));
  if constexpr (std::same_as<T, uint8_t>) {
    std::memcpy(items.data(), m_pData + m_nPos, static_cast<size_t>(n));
    m_nPos += n;
  } else {
    for (T& item : items) ReadInt(item);
  }
  v = std::move(items);
}

void CSerialzieStream::ReadIntArray(std::optional<std::vector<uint8_t>>& v) { ReadFixedArray(v, 1); }
void CSerialzieStream::ReadIntArray(std::optional<std::vector<int32_t>>& v) { ReadFixedArray(v, 4); }
void CSerialzieStream::ReadIntArray(std::optional<std::vector<uint32_t>>& v) { ReadFixedArray(v, 4); }
void CSerialzieStream::ReadIntArray(std::optional<std::vector<float>>& v) { ReadFixedArray(v, 4); }
void CSerialzieStream::ReadIntArray(std::optional<std::vector<engine::Vector3>>& v) { ReadFixedArray(v, 12); }
void CSerialzieStream::ReadIntArray(std::optional<std::vector<engine::Color32>>& v) { ReadFixedArray(v, 4); }

void CSerialzieStream::ReadIntArray(std::optional<std::vector<std::string>>& v) {
  int32_t n = 0;
  if (!ReadInt(n)) {
    v.reset();
    return;
  }
  // Each text needs at least its 4-byte count, so this is a lower bound and the texts may still
  // run out later.
  if (n <= 0 || static_cast<int64_t>(n) * 4 > Remaining()) {
    if (n != 0) m_bShortRead = true;
    v.reset();
    return;
  }
  // Texts vary in length: they are added as they are read.
  std::vector<std::string> items;
  for (int32_t i = 0; i < n; ++i) {
    std::string s;
    // The result is not checked: a text that cannot be read is added as an empty one, so the array
    // still ends with n elements, and the short-read flag tells of a refused length.
    ReadString(s);
    items.push_back(std::move(s));
  }
  v = std::move(items);
}

}  // namespace emberlyn
