#include "resources/VDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "engine/core/Log.h"
#include "resources/RecordIO.h"
#include "resources/ResourceNames.h"
#include "engine/files/ReplaceFile.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr Open(const std::string& path, const char* mode) { return FilePtr(std::fopen(path.c_str(), mode)); }

// A file descriptor closed on scope exit.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies len bytes at inOff of in to the end of out through buf, in chunks of kBufferSize. False
// when in ends early or a write fails. Plain reads and writes of large chunks measured about a third
// faster than copy_file_range on ext4, which copies through a pipe of single pages there.
bool CopyRange(int in, int64_t inOff, int out, int64_t len, std::vector<char>& buf) {
  if (buf.size() < VDisk::kBufferSize) buf.resize(VDisk::kBufferSize);
  off_t from = static_cast<off_t>(inOff);
  while (len > 0) {
    size_t chunk = len < static_cast<int64_t>(buf.size()) ? static_cast<size_t>(len) : buf.size();
    ssize_t got = ::pread(in, buf.data(), chunk, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(got))) return false;
    from += got;
    len -= got;
  }
  return true;
}

constexpr int64_t kWritebackBytes = 2 << 20;

int64_t FdSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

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

VDisk::VDisk() = default;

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
    if (file->len > size - sum) return damaged("bodies past the end");
    sum += file->len;
    files.push_back(std::move(file));
  }
  int64_t header = r.position();
  if (header + sum != size) return damaged("size is not header + bodies");
  name = path;
  for (auto& file : files) AddFile(file);
  _pos = header;
  Reindex();
  return true;
}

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

bool VDisk::WriteStream(int64_t len, std::FILE* stream, std::FILE* writer) {
  if (_buffers.size() < kBufferSize) _buffers.resize(kBufferSize);
  while (len > 0) {
    size_t chunk = len < static_cast<int64_t>(kBufferSize) ? static_cast<size_t>(len) : kBufferSize;
    size_t got = std::fread(_buffers.data(), 1, chunk, stream);
    if (got != chunk) return false;
    if (std::fwrite(_buffers.data(), 1, chunk, writer) != chunk) return false;
    len -= static_cast<int64_t>(chunk);
  }
  return true;
}

// Writes count, records and the bodies to path via a temporary file that replaces path at the end.
// A body comes from the loose file beside the container, or, for a record in `fromOld`, from its
// bytes at the given offset of the open container `old`.
bool VDisk::WriteContainer(const std::string& path, const std::string& dir, const std::vector<VFilePtr>& files, int old,
                           const std::unordered_map<const VFile*, int64_t>* fromOld) {
  std::string tmp = path + ".new";
  auto fail = [&](const std::string& why) {
    engine::Debug::LogError("VDisk: cannot write " + path + ": " + why);
    std::error_code ec;
    fs::remove(tmp, ec);
    return false;
  };
  {
    Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.fd < 0) return fail("cannot create file");
    std::string header;
    io::PutInt32(header, static_cast<int32_t>(files.size()));
    for (auto& f : files) io::PutRecord(header, *f);
    // Reserving the whole size at once spares the file system a block allocation per page copied
    // (it is a hint: where it cannot reserve, the writes below report what goes wrong).
    int64_t total = static_cast<int64_t>(header.size());
    for (auto& f : files) total += f->len;
    if (total > 0) (void)::fallocate(out.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total));
    if (!WriteAll(out.fd, header.data(), header.size())) return fail("write error");
    int64_t flushed = 0, written = static_cast<int64_t>(header.size());
    for (auto& f : files) {
      // Start the disk writes of what was copied so far while copying on, so the sync at the end
      // has little left to wait for.
      if (written - flushed >= kWritebackBytes) {
        ::sync_file_range(out.fd, flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
        flushed = written;
      }
      written += f->len;
      if (fromOld) {
        auto it = fromOld->find(f.get());
        if (it != fromOld->end()) {
          if (!CopyRange(old, it->second, out.fd, f->len, _buffers)) return fail("copy of " + f->name + " failed");
          continue;
        }
      }
      auto loose = ResolveInside(dir, f->name);
      if (!loose) return fail("bad file name");
      Fd in(::open(loose->c_str(), O_RDONLY | O_CLOEXEC));
      if (in.fd < 0) return fail("missing file " + f->name);
      if (FdSize(in.fd) != f->len) return fail("size of " + f->name + " differs from its record");
      if (!CopyRange(in.fd, 0, out.fd, f->len, _buffers)) return fail("copy of " + f->name + " failed");
    }
    // On the disk before the rename: a crash leaves the old container or the whole new one.
    if (::fdatasync(out.fd) != 0) return fail("sync error");
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return fail("write error");
  }
  std::string error;
  if (!engine::MoveFileIntoPlace(tmp, path, engine::Durability::kSynced, &error)) return fail(error);
  return true;
}

bool VDisk::Save() {
  std::string dir = FolderOf(name);
  return WriteContainer(name, dir, _files, -1, nullptr);
}

bool VDisk::Update(const std::string& dataPath, std::vector<VFilePtr>& newFiles, const std::vector<VFilePtr>& saveFiles,
                   const std::vector<VFilePtr>* order) {
  std::string dir = FolderOf(dataPath);
  auto fail = [&](const std::string& why) {
    engine::Debug::LogError("VDisk: repack of " + dataPath + " failed: " + why);
    return false;
  };
  Fd old(::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (old.fd < 0) return fail("no container");
  const int64_t oldSize = FdSize(old.fd);
  // Kept bodies go straight from the old container into the new one, each written once.
  std::unordered_map<const VFile*, int64_t> fromOld;
  std::unordered_set<std::string> taken;  // a name kept twice is written once
  for (auto& f : saveFiles) {
    auto loose = ResolveInside(dir, f->name);
    if (!loose) return fail("bad file name");
    std::error_code ec;
    if (fs::exists(*loose, ec)) continue;  // a downloaded file of this name is already in newFiles
    if (!taken.insert(f->name).second) continue;
    if (f->offset < 0 || f->len < 0 || f->offset > oldSize - f->len) return fail("bad offset of " + f->name);
    fromOld.emplace(f.get(), f->offset);
    newFiles.push_back(f);
  }
  if (order) {
    std::unordered_map<std::string, size_t> rank;
    for (size_t i = 0; i < order->size(); ++i) rank.emplace((*order)[i]->name, i);
    auto rankOf = [&](const VFilePtr& f) {
      auto it = rank.find(f->name);
      return it == rank.end() ? order->size() : it->second;
    };
    std::stable_sort(newFiles.begin(), newFiles.end(),
                     [&](const VFilePtr& a, const VFilePtr& b) { return rankOf(a) < rankOf(b); });
  }
  if (!WriteContainer(dataPath, dir, newFiles, old.fd, &fromOld)) return fail("cannot write the new container");
  std::error_code ec;
  for (auto& f : newFiles) {
    if (fromOld.count(f.get())) continue;
    if (auto loose = ResolveInside(dir, f->name)) fs::remove(*loose, ec);
  }
  return true;
}

}  // namespace vorn
