#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resources/VFile.h"

namespace vorn {

// The resource container "res": int32 count, count records (name, len, hash), then the bodies
// back to back in record order. H = 4 + record bytes; body i starts at H + sum(len of 0..i-1).
class VDisk {
 public:
  // Chunk of a body copy where the kernel cannot copy between the files itself.
  static constexpr size_t kBufferSize = 1 << 20;

  VDisk();

  // Reads the header of the container at path. False, with nothing loaded, when the file is
  // missing or damaged (bad record, count past the bytes present, size != H + sum(len)).
  bool Load(const std::string& path);
  bool Exists() const { return !_files.empty(); }
  void AddFile(const VFilePtr& file);
  VFilePtr AddFile(const std::string& path, int64_t len, const std::string& hash);
  // The record for path: its full name first, then each shorter tail after a "/"
  // ("DLC/ui/a.content" finds "ui/a.content" before "a.content"). Null when none.
  VFilePtr GetFile(std::string_view path) const;
  void Clear();
  void Reindex();
  // Appends the whole file at path to writer through WriteStream; false on a read or write error.
  bool WriteFile(const std::string& path, std::FILE* writer);
  // Copies len bytes from stream's position to writer in chunks of at most kBufferSize bytes.
  bool WriteStream(int64_t len, std::FILE* stream, std::FILE* writer);
  // Writes the container to `name` from the loose files beside it (folder of name + "/" + record name).
  bool Save();
  // Repacks the container at dataPath: kept records (saveFiles) without a loose file of the same
  // name are appended to newFiles; then a new container of newFiles, the kept bodies copied straight
  // from the old container, replaces the old one and the loose files are removed. The old container stays untouched
  // until the new one is complete. False (logged) when a file is missing or a copy fails. With `order`, the records are
  // written in its order (names it lacks last), so a container repacked to a published list is byte for byte the
  // published one and its CRC can be checked later.
  bool Update(const std::string& dataPath, std::vector<VFilePtr>& newFiles, const std::vector<VFilePtr>& saveFiles,
              const std::vector<VFilePtr>* order = nullptr);

  const std::vector<VFilePtr>& files() const { return _files; }
  const std::unordered_map<std::string, VFilePtr>& data() const { return _data; }
  int64_t pos() const { return _pos; }
  int64_t len() const { return _len; }

  std::string name;  // container file last loaded or to be saved

 private:
  bool WriteContainer(const std::string& path, const std::string& dir, const std::vector<VFilePtr>& files, int old,
                      const std::unordered_map<const VFile*, int64_t>* fromOld);

  std::vector<char> _buffers;
  std::unordered_map<std::string, VFilePtr> _data;
  std::vector<VFilePtr> _files;
  int64_t _pos = 0;
  int64_t _len = 0;
};

// Looks path up in a map keyed by resource names: the full text first, then each shorter tail after a "/".
VFilePtr FindByPath(const std::unordered_map<std::string, VFilePtr>& map, std::string_view path);

}  // namespace vorn
