#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Longest accepted resource name, in bytes.
inline constexpr size_t kMaxResourceNameBytes = 512;

// A name read from a version list or container header may become a path under the data folder.
// Accepted: relative, "/"-separated, no empty/"."/".." segment, no "\\", ":", NUL or control
// character, at most kMaxResourceNameBytes bytes, valid UTF-8.
bool IsSafeResourceName(std::string_view name);

// A CRC-32 text: exactly 8 hex digits (either case).
bool IsHashText(std::string_view text);

// folder / name when name is safe and the result stays inside folder; nullopt otherwise.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder, std::string_view name);

// Case-insensitive (ASCII) comparison used for every hash text comparison.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The text after the last "/" or "\\" (the whole text when there is none).
std::string_view LastComponent(std::string_view path);

}  // namespace vorn
