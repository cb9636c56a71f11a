#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace vorn {

// One file record of the version list "ver" and of the container "res".
// On disk: name (7-bit length + UTF-8), len (int64 LE), hash (7-bit length + 8 hex digits).
// id and offset live only in memory.
class VFile {
 public:
  VFile() = default;
  VFile(std::string n, int64_t l, std::string h) : hash(std::move(h)), len(l), name(std::move(n)) {}

  std::string hash;     // CRC-32 text of the file's bytes
  int64_t id = 0;       // index inside the container it was loaded from; 0 from a version list
  int64_t len = 0;      // size in bytes
  std::string name;     // relative to the resource folder; key of every map
  int64_t offset = -1;  // absolute position of the body inside the loaded container; -1 when not in one
};

using VFilePtr = std::shared_ptr<VFile>;

}  // namespace vorn
