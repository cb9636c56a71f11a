/*
 * Decides which names may become paths, and holds the shared rules for hash texts. ResolveInside
 * applies the name check first, then joins and compares paths as text only, so the file need not
 * exist.
 */
#include "resources/ResourceNames.h"

#include <cctype>

#include "engine/text/TextUtils.h"

namespace vorn {

bool IsSafeResourceName(std::string_view name) {
  if (name.empty() || name.size() > kMaxResourceNameBytes) return false;
  if (!engine::IsValidUtf8(name)) return false;
  for (char ch : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the control
    // character test.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
  }
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    // "/a", "a//b" and "a/" each yield an empty segment, so absolute paths and trailing slashes
    // are rejected too.
    std::string_view seg = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

bool IsHashText(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder, std::string_view name) {
  if (!IsSafeResourceName(name)) return std::nullopt;
  namespace fs = std::filesystem;
  fs::path base = folder.lexically_normal();
  fs::path full = (folder / fs::path(std::string(name))).lexically_normal();
  // Both sides are normalized first so that they compare segment by segment. A result starting
  // with ".." lies outside folder.
  fs::path rel = full.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return full;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return engine::AsciiEqualsIgnoreCase(a, b); }

// A path ending in a separator gives an empty text.
std::string_view LastComponent(std::string_view path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

}  // namespace vorn
