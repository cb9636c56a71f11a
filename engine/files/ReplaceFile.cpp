/*
 * Replaces files by filling a temporary beside the target and renaming it over the target, with
 * optional flushes around the rename. Both ways of replacing share a temporary name built from the
 * process id, and that id later tells the cleanup whether the writer may still be running.
 * Failures up to and including the rename come back as false with a text; the folder flush after
 * it is best effort and goes unreported.
 */
#include "engine/files/ReplaceFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

void SyncPath(const char* path, int flags) {
  int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A bare file name has an empty parent path, so "." stands in for it; opening "" would fail and
// the flush would be skipped.
void SyncFolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  SyncPath(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
}

}  // namespace

std::string ReplacementTemporary(const std::string& path) { return path + ".wr" + std::to_string(::getpid()) + "~"; }

bool IsReplacementTemporaryOf(std::string_view name, std::string_view base, long* pid) {
  // The 5 is the shortest tail: ".wr", one digit and "~". For "a.json.wr42~" and base "a.json" the
  // tail is ".wr42~", 6 characters, so the digits are the 6 - 4 = 2 characters after ".wr".
  if (name.size() < base.size() + 5 || name.substr(0, base.size()) != base) return false;
  std::string_view rest = name.substr(base.size());
  if (rest.substr(0, 3) != ".wr" || rest.back() != '~') return false;
  std::string_view digits = rest.substr(3, rest.size() - 4);
  // Eighteen digits stay below 10^18, which a 64-bit long holds, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 18) return false;
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (pid) *pid = value;
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, Durability durability, std::string* error) {
  fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::string tmp = ReplacementTemporary(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(error, "cannot create " + tmp + ": " + std::strerror(errno));
  bool ok = WriteAll(fd, bytes) && (durability == Durability::kUnsynced || ::fsync(fd) == 0);
  // errno is saved before close can overwrite it. The descriptor is closed after a failed write
  // too, and an error from close counts if nothing failed before it, so the text names the first
  // cause.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    fs::remove(tmp, ec);
    return Fail(error, "cannot write " + tmp + ": " + std::strerror(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    fs::remove(tmp, ec);
    return Fail(error, "cannot rename " + tmp + " to " + path + ": " + std::strerror(err));
  }
  if (durability == Durability::kSynced) SyncFolderOf(target);
  return true;
}

bool MoveFileIntoPlace(const std::string& from, const std::string& to, Durability durability, std::string* error) {
  std::error_code ec;
  fs::path target(to);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (durability == Durability::kSynced) SyncPath(from.c_str(), O_RDONLY);
  if (::rename(from.c_str(), to.c_str()) == 0) {
    if (durability == Durability::kSynced) SyncFolderOf(target);
    return true;
  }
  int err = errno;
  // rename cannot cross file systems and reports EXDEV then; any other error is final.
  if (err != EXDEV) return Fail(error, "cannot move " + from + " to " + to + ": " + std::strerror(err));
  // Another file system: a copy next to the target, renamed over it.
  std::string tmp = ReplacementTemporary(to);
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    if (durability == Durability::kSynced) SyncPath(tmp.c_str(), O_RDONLY);
    if (::rename(tmp.c_str(), to.c_str()) != 0) ec.assign(errno, std::generic_category());
  }
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return Fail(error, "cannot move " + from + " to " + to + ": " + ec.message());
  }
  // The new folder entry is flushed before the source goes, so a power loss in between leaves a
  // copy. A source that cannot be removed stays behind and the move still counts as done.
  if (durability == Durability::kSynced) SyncFolderOf(target);
  fs::remove(from, ec);
  return true;
}

void SyncFileAndFolder(const std::string& path) {
  SyncPath(path.c_str(), O_RDONLY);
  SyncFolderOf(fs::path(path));
}

void RemoveStaleReplacementTemporaries(const std::string& path) {
  fs::path target(path);
  fs::path folder = target.parent_path();
  std::string base = target.filename().string();
  std::error_code ec;
  std::vector<fs::path> stale;
  for (auto it = fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    long pid = 0;
    if (!IsReplacementTemporaryOf(it->path().filename().string(), base, &pid)) continue;
    // A writer that still runs (another process, or this one) is still writing.
    if (pid == ::getpid()) continue;
    // Signal 0 delivers nothing and tests whether the process exists. EPERM means it exists under
    // another user, so its temporary is kept as well.
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    if (it->is_regular_file(ec)) stale.push_back(it->path());
  }
  // Removal waits until the scan is over, so the folder does not change under the iterator.
  for (const auto& p : stale) fs::remove(p, ec);
}

}  // namespace engine
