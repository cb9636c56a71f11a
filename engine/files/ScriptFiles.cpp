/*
 * Decides which file a script's name may reach, and opens or reads files without trusting what the
 * path leads to. A name is checked as text first, then walked on disk with its links resolved,
 * then held against the places kept for the player and the updater. The readers repeat the file
 * type check on the open descriptor, because the path may lead elsewhere by then. The size limit
 * for script reads comes from the environment at each call.
 */
#include "engine/files/ScriptFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/app/Application.h"
#include "engine/text/TextUtils.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDefaultReadLimit = 64ull << 20;

// Compares whole path parts, not characters: with root "/data/app", "/data/app/x" is inside and
// "/data/app2" is not. The root counts as inside itself, so callers that need a file must rule it
// out separately.
bool Inside(const fs::path& root, const fs::path& p) {
  auto [rootEnd, pIt] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return rootEnd == root.end();
}

// A place below the data folder that belongs to the player, not to the scripts; null when none.
const char* Reserved(const fs::path& root, const fs::path& full) {
  fs::path rel = full.lexically_relative(root);
  auto part = rel.begin();
  if (part == rel.end()) return nullptr;
  const std::string first = AsciiLower(part->string());
  if (first == "dlc") return "the downloads folder belongs to the updater";
  // A prefix match, so a name like "playerprefs.json.wr42~" is refused too. It covers the top
  // level; "saves/playerprefs.json" passes.
  if (std::next(part) == rel.end() && first.rfind("playerprefs.json", 0) == 0)
    return "the stored settings are reached through PlayerPrefs only";
  for (const auto& p : rel)
    if (AsciiLower(p.string()) == ".player.lock") return "the lock file belongs to the player";
  std::error_code ec;
  // These folders matter when they lie within the data folder, since `full` is already known to be
  // inside `root`.
  for (const std::string* folder : {&Application::streamingAssetsPath(), &Application::dataPath()}) {
    if (folder->empty()) continue;
    fs::path packaged = fs::weakly_canonical(fs::absolute(*folder, ec), ec);
    if (!ec && Inside(packaged, full)) return "the packaged files belong to the updater";
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> ResolveScriptFile(const std::string& name, ScriptFileUse use, std::string* why) {
  auto refuse = [&](const std::string& reason) -> std::optional<std::string> {
    if (why) *why = "\"" + name + "\": " + reason;
    return std::nullopt;
  };
  const std::string& folder = Application::persistentDataPath();
  if (folder.empty()) return refuse("there is no data folder");
  if (name.empty()) return refuse("an empty file name");
  // System calls stop at a NUL while std::string does not, so the checks and the later open could
  // otherwise see different names.
  if (name.find('\0') != std::string::npos) return refuse("a NUL byte in the file name");
  fs::path p(name);
  if (p.is_absolute()) return refuse("absolute paths are refused; file names are relative to the data folder");
  for (const auto& part : p)
    if (part == "..") return refuse("\"..\" is refused; file names stay in the data folder");
  std::error_code ec;
  // The root has its own links resolved, so it can be compared with the resolved link targets
  // below.
  fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return refuse("the data folder cannot be resolved");
  // Walk the name part by part: every link on the way (also one to nothing yet) must stay inside.
  fs::path full = root;
  auto it = p.begin();
  for (; it != p.end(); ++it) {
    if (*it == "." || it->empty()) continue;
    fs::path next = full / *it;
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and hide that there is one.
    if (::lstat(next.c_str(), &st) != 0) break;  // missing from here on: made below `full`
    if (S_ISLNK(st.st_mode)) {
      next = fs::canonical(next, ec);
      if (ec) return refuse("a link that leads nowhere");
      if (!Inside(root, next)) return refuse("a link that leads out of the data folder");
    }
    // The walk goes on from the resolved target. If "a" links to "DLC" in the data folder, "a/x"
    // becomes "<root>/DLC/x", and Reserved refuses it like the direct name.
    full = next;
  }
  for (; it != p.end(); ++it) full /= *it;
  full = full.lexically_normal();
  if (!Inside(root, full)) return refuse("it leads out of the data folder");
  if (full == root || full.lexically_relative(root) == ".") return refuse("the data folder itself is no file");
  if (const char* r = Reserved(root, full)) return refuse(r);
  struct stat st {};
  if (::stat(full.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    const uint64_t limit = ScriptFileReadLimit();
    // The limit applies to reads; an existing larger file may still be opened for writing.
    if (use == ScriptFileUse::kRead && static_cast<uint64_t>(st.st_size) > limit)
      return refuse("larger than the " + std::to_string(limit) + "-byte limit for files scripts read");
  }
  // Spelled from the folder as the app knows it (links resolved only for the checks), so a save
  // named by a script and the same save named in C++ share one cache.
  return (fs::path(folder) / p).lexically_normal().string();
}

std::string CheckedScriptFile(const char* what, const std::string& name, ScriptFileUse use) {
  std::string why;
  std::optional<std::string> path = ResolveScriptFile(name, use, &why);
  if (!path) throw std::runtime_error(std::string(what) + ": " + why);
  return *path;
}

std::optional<std::string> ReadRegularFile(const std::string& path, uint64_t limit, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::optional<std::string> {
    if (why) *why = path + ": " + reason;
    return std::nullopt;
  };
  // Without blocking: opening a FIFO must not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // fstat asks about the opened file, so swapping the path after the open cannot change which file
  // is checked.
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (static_cast<uint64_t>(st.st_size) > limit) return fail("larger than " + std::to_string(limit) + " bytes");
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[64 << 10];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() + static_cast<size_t>(n) > limit) return fail("larger than " + std::to_string(limit) + " bytes");
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

std::FILE* OpenRegularFile(const std::string& path, std::string* why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = "not a regular file";
    return nullptr;
  }
  // On success the stream owns the descriptor and fclose closes it. On failure it still belongs to
  // this function, which saves the reason before closing it.
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    if (why) *why = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

uint64_t ScriptFileReadLimit() {
  const char* env = std::getenv("EMBERLYN_SCRIPT_FILE_LIMIT");
  if (!env || !*env) return kDefaultReadLimit;
  char* end = nullptr;
  // strtoull reports overflow through errno and does not clear it on success, so an old value must
  // be removed first.
  errno = 0;
  unsigned long long n = std::strtoull(env, &end, 10);
  // strtoull accepts a minus sign and wraps the value, so "-1" would turn into the largest limit.
  if (errno != 0 || end == env || n == 0 || *env == '-') return kDefaultReadLimit;
  uint64_t scale = 1;
  std::string suffix = AsciiLower(end);
  if (suffix == "k")
    scale = 1ull << 10;
  else if (suffix == "m")
    scale = 1ull << 20;
  else if (suffix == "g")
    scale = 1ull << 30;
  else if (!suffix.empty())
    return kDefaultReadLimit;
  // Checked by division, as the product itself would wrap. "16K" gives 16 * 1024 = 16384, while
  // "17179869184G" would be exactly 2^64 and falls back to the default.
  if (n > UINT64_MAX / scale) return kDefaultReadLimit;
  return n * scale;
}

}  // namespace engine
