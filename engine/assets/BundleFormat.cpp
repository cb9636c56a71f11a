/*
 * Reads bundle bytes into an index of entries and builds such bytes from a list of payloads.
 * Reading checks the header, then the entry table, and copies out names and positions; payload
 * bytes are not looked at. Writing collects items first and lays them out at the end, because a
 * payload's position depends on the size of the whole table before it.
 */
#include "engine/assets/BundleFormat.h"

#include <cstring>
#include <string>

namespace engine::bundle {
namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

void Put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& o, uint64_t v) {
  for (int i = 0; i < 8; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void Set64(std::vector<uint8_t>& o, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) o[at + i] = uint8_t(v >> (8 * i));
}
// The length goes out as 16 bits and would be cut for a longer string. Writer::Add keeps longer
// texts out, and a file name is never longer than its path.
void PutStr(std::vector<uint8_t>& o, const std::string& s) {
  Put16(o, uint16_t(s.size()));
  for (char c : s) o.push_back(static_cast<uint8_t>(c));
}

}  // namespace

// Needs just the first 32 bytes and does not compare the total with size, so a caller can learn
// from the header how much to read.
uint64_t PeekTotalLength(const uint8_t* data, size_t size) {
  if (size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0) return 0;
  const uint16_t version = U16(data + 4);
  if (version < kOldestFormatVersion || version > kFormatVersion || U16(data + 6) != kHeaderSize) return 0;
  uint64_t total = U64(data + 8);
  return total < kHeaderSize ? 0 : total;
}

bool Parse(const uint8_t* data, size_t size, Index& out, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  // Tested ahead of PeekTotalLength, which gives 0 for a newer version too and would end in the
  // vaguer "not a bundle".
  if (size >= kHeaderSize && std::memcmp(data, kMagic, 4) == 0 && U16(data + 4) > kFormatVersion) {
    if (why)
      *why = "bundle format version " + std::to_string(U16(data + 4)) + " is newer than this build reads (" +
             std::to_string(kFormatVersion) + ")";
    return false;
  }
  uint64_t total = PeekTotalLength(data, size);
  if (total == 0) return fail("not a bundle");
  const uint16_t version = U16(data + 4);
  // Bytes after the total are allowed and ignored, as when other data follows the bundle in its
  // container.
  if (total > size) return fail("truncated bundle");
  uint32_t count = U32(data + 16);
  int32_t main = static_cast<int32_t>(U32(data + 20));
  // Held in 64 bits so that the sum below cannot wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010, not
  // 0x10.
  uint64_t tableOff = U32(data + 24);
  uint64_t tableLen = U32(data + 28);
  if (tableOff < kHeaderSize || tableOff + tableLen > total) return fail("entry table out of range");
  // An entry takes at least 24 bytes, so a 48-byte table holds at most 2. Without this test a
  // damaged count would reach reserve and ask for a huge allocation.
  if (count > tableLen / kMinEntrySize) return fail("entry count past the table");
  if (main < -1 || (main >= 0 && static_cast<uint32_t>(main) >= count)) return fail("bad main asset index");
  Index idx;
  idx.totalLength = total;
  idx.mainAsset = main;
  idx.entries.reserve(count);
  const uint8_t* p = data + tableOff;
  const uint8_t* end = p + tableLen;
  auto str = [&](std::string& s) {
    if (end - p < 2) return false;
    uint16_t n = U16(p);
    p += 2;
    if (end - p < n) return false;
    s.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    return true;
  };
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    if (end - p < 2) return fail("truncated entry");
    uint8_t kind = p[0];
    p += 2;
    const bool known = (kind >= 1 && kind <= 5) || (version >= 2 && (kind == 7 || kind == 8));
    if (!known) return fail("unknown entry kind");
    e.kind = static_cast<AssetKind>(kind);
    if (!str(e.path) || !str(e.name) || !str(e.typeName)) return fail("truncated entry");
    if (e.path.empty() || e.name.empty()) return fail("entry without a name");
    if (end - p < 16) return fail("truncated entry");
    e.offset = U64(p);
    e.length = U64(p + 8);
    p += 16;
    // Written as a subtraction because offset + length could wrap; the test before it keeps total
    // - offset from going below zero. An empty payload may start exactly at total.
    if (e.offset < kHeaderSize || e.offset > total || e.length > total - e.offset)
      return fail("entry data out of range");
    idx.entries.push_back(std::move(e));
  }
  // The caller's index changes only here, so a failed parse leaves it as it was.
  out = std::move(idx);
  return true;
}

int Writer::Add(AssetKind kind, std::string path, std::vector<uint8_t> payload, std::string typeName) {
  if (path.empty() || path.size() > 0xFFFF || typeName.size() > 0xFFFF) return -1;
  Item it;
  it.entry.kind = kind;
  size_t slash = path.find_last_of('/');
  it.entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
  it.entry.path = std::move(path);
  it.entry.typeName = std::move(typeName);
  it.entry.length = payload.size();
  it.payload = std::move(payload);
  items_.push_back(std::move(it));
  return static_cast<int>(items_.size() - 1);
}

int Writer::AddText(std::string path, std::string_view text) {
  return Add(AssetKind::Bytes, std::move(path), std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> Writer::Build() const {
  std::vector<uint8_t> table;
  std::vector<size_t> offsetAt;
  for (auto& it : items_) {
    table.push_back(static_cast<uint8_t>(it.entry.kind));
    table.push_back(0);
    PutStr(table, it.entry.path);
    PutStr(table, it.entry.name);
    PutStr(table, it.entry.typeName);
    offsetAt.push_back(table.size());
    Put64(table, 0);
    Put64(table, it.payload.size());
  }
  size_t total = kHeaderSize + table.size();
  for (auto& it : items_) total += it.payload.size();
  std::vector<uint8_t> out;
  out.reserve(total);
  for (char c : kMagic) out.push_back(static_cast<uint8_t>(c));
  Put16(out, kFormatVersion);
  Put16(out, kHeaderSize);
  Put64(out, 0);  // total, set below
  Put32(out, static_cast<uint32_t>(items_.size()));
  // An index that names no item is written as -1, since Parse refuses a main asset outside the
  // entries.
  Put32(out, static_cast<uint32_t>(main_ >= 0 && main_ < int(items_.size()) ? main_ : -1));
  Put32(out, kHeaderSize);
  Put32(out, static_cast<uint32_t>(table.size()));
  // With a 60-byte table and payloads of 10 and 5 bytes, the payloads start at 92 and 102 and the
  // total is 107.
  uint64_t pos = kHeaderSize + table.size();
  for (size_t i = 0; i < items_.size(); ++i) {
    Set64(table, offsetAt[i], pos);
    pos += items_[i].payload.size();
  }
  out.insert(out.end(), table.begin(), table.end());
  for (auto& it : items_) out.insert(out.end(), it.payload.begin(), it.payload.end());
  Set64(out, 8, out.size());
  return out;
}

}  // namespace engine::bundle
