/*
 * Moves archive bytes between memory and a named file: one function writes pending bytes out and
 * uses the caller's flag to choose between recreating and appending, the other loads a whole file.
 */
#include "serialize/ArchiveFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace emberlyn::archive_file {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

bool Flush(const std::string& name, SerializeType mode, bool& created, const uint8_t* data, int64_t n) {
  if (name.empty() || mode == SerializeType::read) return false;
  if (n < 0) n = 0;
  FilePtr f;
  if (mode == SerializeType::append || created) {
    if (n == 0) return false;
    f.reset(std::fopen(name.c_str(), "ab"));
    if (!f) return false;
  } else {
    std::error_code ec;
    std::filesystem::remove(name, ec);
    f.reset(std::fopen(name.c_str(), "wb"));
    if (!f) return false;
    // The file exists afresh from here on, so a later flush with this flag appends instead of
    // removing it again.
    created = true;
  }
  if (n > 0 && std::fwrite(data, 1, static_cast<size_t>(n), f.get()) != static_cast<size_t>(n)) return false;
  if (std::fflush(f.get()) != 0) return false;
  // release() stops FilePtr from closing the handle a second time, and a failure reported only at
  // close still counts.
  return std::fclose(f.release()) == 0;
}

std::optional<std::vector<uint8_t>> ReadAll(const std::string& name) {
  std::error_code ec;
  if (name.empty() || !std::filesystem::exists(name, ec)) return std::nullopt;
  FilePtr f(std::fopen(name.c_str(), "rb"));
  if (!f) throw std::system_error(errno, std::generic_category(), "cannot open " + name);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short chunk means end of file or an error, which ferror below tells apart.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(f.get())) throw std::system_error(EIO, std::generic_category(), "cannot read " + name);
  return bytes;
}

}  // namespace emberlyn::archive_file
