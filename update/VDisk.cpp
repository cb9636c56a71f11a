/*
 * Keeps many files in one container: a count, one record per file, then the bodies back to back in
 * record order. Records store no offsets that loading relies on, so Load checks that the sizes add
 * up and Reindex derives each offset from the lengths before it. Save and Update both write
 * through WriteContainer, which takes every body from a loose file in the container's folder.
 * Update first unpacks the entries to keep into that folder, so kept and new files take the same
 * path.
 */
#include "update/VDisk.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/core/Log.h"
#include "update/RecordIO.h"
#include "update/ResourceNames.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Larger stdio buffers than the default keep the 4096-byte body chunks from turning into
// one system call each.
FilePtr Open(const std::string& path, const char* mode) {
  // setvbuf has to come before the first read or write on the stream.
  FilePtr f(std::fopen(path.c_str(), mode));
  if (f) std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 16);
  return f;
}

// Leaves the position at the start, so callers can read the body straight after asking for the
// size; -1 means the seek or tell failed.
int64_t FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  return n;
}

std::string FolderOf(const std::string& path) {
  fs::path p(path);
  fs::path parent = p.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

// Tries the full path first, then ever shorter tails after each slash or backslash, so the longest
// match wins: "a/b/c.png", then "b/c.png", then "c.png".
VFilePtr FindByPath(const std::unordered_map<std::string, VFilePtr>& map, std::string_view path) {
  if (map.empty()) return nullptr;
  auto it = map.find(std::string(path));
  if (it != map.end()) return it->second;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    it = map.find(std::string(path.substr(i + 1)));
    if (it != map.end()) return it->second;
  }
  return nullptr;
}

VDisk::VDisk() : _buffers(kBufferSize) {}

// A file that is missing or cannot be opened leaves the current entries as they were; a damaged
// one leaves the disk empty. Entries are added only after the whole header has passed its checks.
bool VDisk::Load(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  FilePtr f = Open(path, "rb");
  if (!f) return false;
  Clear();
  int64_t size = FileSize(f.get());
  io::Reader r(f.get(), size);
  auto damaged = [&](const std::string& why) {
    engine::Debug::LogError("VDisk: damaged container " + path + ": " + why);
    Clear();
    return false;
  };
  int32_t count = 0;
  if (!r.ReadInt32(count)) return damaged("no header");
  // Bounds the count by what the file could hold, before reserve allocates memory for it.
  if (count > 0 && count > r.remaining() / io::kMinRecordBytes) return damaged("record count past the end");
  std::vector<VFilePtr> files;
  files.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    auto file = std::make_shared<VFile>();
    file->id = i;
    file->offset = -1;
    std::string why;
    if (!r.ReadRecord(*file, &why)) return damaged(why);
    // Subtracting instead of adding keeps a huge len from overflowing the sum.
    if (file->len > size - sum) return damaged("bodies past the end");
    sum += file->len;
    files.push_back(std::move(file));
  }
  int64_t header = r.position();
  // The match must be exact: a header of 100 bytes with bodies of 30 and 50 needs a file of 180,
  // so truncated and overlong files are both refused.
  if (header + sum != size) return damaged("size is not header + bodies");
  name = path;
  for (auto& file : files) AddFile(file);
  _pos = header;
  Reindex();
  return true;
}

// With a repeated name the map points to the latest entry while the list keeps both. Offsets are
// not set here; Reindex does that.
void VDisk::AddFile(const VFilePtr& file) {
  _data[file->name] = file;
  _files.push_back(file);
}

VFilePtr VDisk::AddFile(const std::string& path, int64_t len, const std::string& hash) {
  auto file = std::make_shared<VFile>(path, len, hash);
  AddFile(file);
  return file;
}

VFilePtr VDisk::GetFile(std::string_view path) const { return FindByPath(_data, path); }

void VDisk::Clear() {
  _data.clear();
  _files.clear();
}

// Needs _pos at the end of the header. With _pos 100 and lengths 30 and 50, the offsets become 100
// and 130 and _len 80.
void VDisk::Reindex() {
  _len = 0;
  for (auto& file : _files) {
    file->offset = _pos + _len;
    _len += file->len;
  }
}

bool VDisk::WriteFile(const std::string& path, std::FILE* writer) {
  FilePtr in = Open(path, "rb");
  if (!in) return false;
  int64_t size = FileSize(in.get());
  if (size < 0) return false;
  return WriteStream(size, in.get(), writer);
}

// Copies exactly len bytes between the two current positions and fails on a short read. The buffer
// belongs to the object, so two copies must not run at once on one VDisk.
bool VDisk::WriteStream(int64_t len, std::FILE* stream, std::FILE* writer) {
  while (len > 0) {
    size_t chunk = len < static_cast<int64_t>(kBufferSize) ? static_cast<size_t>(len) : kBufferSize;
    size_t got = std::fread(_buffers.data(), 1, chunk, stream);
    if (got != chunk) return false;
    if (std::fwrite(_buffers.data(), 1, chunk, writer) != chunk) return false;
    len -= static_cast<int64_t>(chunk);
  }
  return true;
}

// Writes count, records and the loose bodies to path via a temporary file that replaces path at the end.
bool VDisk::WriteContainer(const std::string& path, const std::string& dir, const std::vector<VFilePtr>& files) {
  // Same folder as the target, so the rename stays within one file system.
  std::string tmp = path + ".new";
  auto fail = [&](const std::string& why) {
    engine::Debug::LogError("VDisk: cannot write " + path + ": " + why);
    std::error_code ec;
    fs::remove(tmp, ec);
    return false;
  };
  {
    FilePtr out = Open(tmp, "wb");
    if (!out) return fail("cannot create file");
    std::string header;
    io::PutInt32(header, static_cast<int32_t>(files.size()));
    for (auto& f : files) io::PutRecord(header, *f);
    if (std::fwrite(header.data(), 1, header.size(), out.get()) != header.size()) return fail("write error");
    for (auto& f : files) {
      auto loose = ResolveInside(dir, f->name);
      if (!loose) return fail("bad file name");
      FilePtr in = Open(loose->string(), "rb");
      if (!in) return fail("missing file " + f->name);
      // Offsets are computed from the recorded lengths, so one wrong size would shift every body
      // after it.
      if (FileSize(in.get()) != f->len) return fail("size of " + f->name + " differs from its record");
      if (!WriteStream(f->len, in.get(), out.get())) return fail("copy of " + f->name + " failed");
    }
    // Moves the stdio buffer to the kernel first; fsync covers only what has arrived there.
    if (std::fflush(out.get()) != 0) return fail("write error");
    // On the disk before the rename: a crash leaves the old container or the whole new one.
    if (::fsync(fileno(out.get())) != 0) return fail("sync error");
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return fail(ec.message());
  return true;
}

// Needs a loose file beside the container for every entry, and leaves those files in place.
bool VDisk::Save() {
  std::string dir = FolderOf(name);
  return WriteContainer(name, dir, _files);
}

// Entries in saveFiles must carry offsets into the container now at dataPath. Kept entries are
// appended to newFiles, which is then sorted in place. This object's own entries are not
// refreshed. On failure the files unpacked here are deleted, while loose files that were already
// there stay.
bool VDisk::Update(const std::string& dataPath, std::vector<VFilePtr>& newFiles,
                   const std::vector<VFilePtr>& saveFiles, const std::vector<VFilePtr>* order) {
  std::string dir = FolderOf(dataPath);
  std::vector<std::string> extracted;
  auto fail = [&](const std::string& why) {
    engine::Debug::LogError("VDisk: repack of " + dataPath + " failed: " + why);
    std::error_code ec;
    for (auto& p : extracted) fs::remove(p, ec);
    return false;
  };
  {
    FilePtr old = Open(dataPath, "rb");
    if (!old) return fail("no container");
    for (auto& f : saveFiles) {
      auto loose = ResolveInside(dir, f->name);
      if (!loose) return fail("bad file name");
      std::error_code ec;
      if (fs::exists(*loose, ec)) continue;  // a downloaded file of this name is already in newFiles
      fs::create_directories(loose->parent_path(), ec);
      if (f->offset < 0 || std::fseek(old.get(), static_cast<long>(f->offset), SEEK_SET) != 0)
        return fail("bad offset of " + f->name);
      FilePtr out = Open(loose->string(), "wb");
      if (!out) return fail("cannot create " + f->name);
      // Noted before the copy, so that a half-written file is removed too.
      extracted.push_back(loose->string());
      if (!WriteStream(f->len, old.get(), out.get())) return fail("copy of " + f->name + " failed");
      newFiles.push_back(f);
    }
  }
  if (order) {
    std::unordered_map<std::string, size_t> rank;
    for (size_t i = 0; i < order->size(); ++i) rank.emplace((*order)[i]->name, i);
    auto rankOf = [&](const VFilePtr& f) {
      auto it = rank.find(f->name);
      return it == rank.end() ? order->size() : it->second;
    };
    // Names missing from order rank last and keep their relative order: with order a, b, c, the
    // list x, c, a becomes a, c, x.
    std::stable_sort(newFiles.begin(), newFiles.end(),
                     [&](const VFilePtr& a, const VFilePtr& b) { return rankOf(a) < rankOf(b); });
  }
  if (!WriteContainer(dataPath, dir, newFiles)) return fail("cannot write the new container");
  std::error_code ec;
  // Loose copies go only once the new container is in place, since until then they are the only
  // source of the new bodies.
  for (auto& f : newFiles) {
    if (auto loose = ResolveInside(dir, f->name)) fs::remove(*loose, ec);
  }
  return true;
}

}  // namespace vorn
