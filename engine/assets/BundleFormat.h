#pragma once
// The asset bundle byte format. Every offset is relative to the bundle's first byte and the total
// length is in the header, so a bundle opens the same from a loose file or from a byte offset
// inside another file (the resource container). All integers little-endian.
//
// Header, 32 bytes:
//    0  char[4]  magic "EMBB"
//    4  uint16   format version (2; version 1 bundles, which hold no fonts or materials, still open)
//    6  uint16   header size (32)
//    8  uint64   total length of the bundle, header included
//   16  uint32   entry count
//   20  int32    index of the main asset, -1 when none
//   24  uint32   offset of the entry table
//   28  uint32   size of the entry table in bytes
// Entry, repeated entry-count times inside the table:
//   uint8  kind (1 bytes, 2 texture, 3 data, 4 template, 5 scene; from version 2: 7 font, 8 material)
//   uint8  flags (0)
//   uint16 length + UTF-8 full path   ("Assets/LuaBytes/Main.lua.bytes")
//   uint16 length + UTF-8 file name   ("Main.lua.bytes")
//   uint16 length + UTF-8 type name   (class of a data object or template; may be empty)
//   uint64 data offset, uint64 data length
// Payloads: bytes as they are; textures as PNG files; data objects as UTF-8 JSON of their fields;
// fonts as a 12-byte head ("EMBF", uint8 source: 0 embedded file / 1 family name, uint8 0, uint16 0,
// int32 face index) and then the font file's bytes or the UTF-8 family name to the end; materials
// as UTF-8 JSON {"shader": s, "textures": {prop: {"texture": path, "offset": [x, y], "scale": [x, y]}},
// "keywords": [s], "floats": {prop: f}, "colors": {prop: [r, g, b, a]}}, texture paths naming
// texture entries of the same bundle;
// templates as UTF-8 JSON of a node tree; scenes as UTF-8 JSON {"roots": [node, ...]}.
// Node: {"name": s, "active": b, "components": [{"type": s, "fields": [{"name": s, "type": t,
// "value": v}]}], "children": [node, ...]}, t one of bool int float string vector2 vector3 vector4
// color rect strings data ("data": any JSON value, for nested records).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine::bundle {

inline constexpr char kMagic[4] = {'E', 'M', 'B', 'B'};
inline constexpr uint16_t kFormatVersion = 2;
inline constexpr uint16_t kOldestFormatVersion = 1;
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kMinEntrySize = 1 + 1 + 2 + 2 + 2 + 8 + 8;

struct Entry {
  AssetKind kind = AssetKind::Bytes;
  std::string path;
  std::string name;
  std::string typeName;
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct Index {
  uint64_t totalLength = 0;
  int32_t mainAsset = -1;
  std::vector<Entry> entries;
};

// Reads the total length from a header; 0 when the bytes do not start a bundle.
uint64_t PeekTotalLength(const uint8_t* data, size_t size);
// Parses and checks a whole bundle (size >= its total length). False on any damage.
bool Parse(const uint8_t* data, size_t size, Index& out, std::string* why = nullptr);

// Builds a bundle in memory.
class Writer {
 public:
  // Returns the entry's index (-1 for an empty path or a text longer than 65535 bytes).
  // The file name is the text after the path's last "/".
  int Add(AssetKind kind, std::string path, std::vector<uint8_t> payload, std::string typeName = {});
  int AddText(std::string path, std::string_view text);
  void SetMainAsset(int index) { main_ = index; }
  std::vector<uint8_t> Build() const;
  size_t size() const { return items_.size(); }

 private:
  struct Item {
    Entry entry;
    std::vector<uint8_t> payload;
  };
  std::vector<Item> items_;
  int main_ = -1;
};

}  // namespace engine::bundle
