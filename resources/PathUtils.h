#pragma once
#include <optional>
#include <string>
#include <vector>

namespace emberlyn {

// Bundle and file naming rules of the resource side.
class PathUtils {
 public:
  // Files whose names never carry a content hash.
  static const std::vector<std::string> SkipMd5Files;
  // "Assets/UI\\Main" -> "assets_ui_main.content"; nullopt for an empty path.
  static std::optional<std::string> PathToBundleName(const std::string& filePath);
  // "a.png" + "h" -> "a.h.png"; a name without "." (or whose only "." is its first character)
  // gets "." + hash appended; names in SkipMd5Files stay as they are.
  static std::string GetFileNameWithMd5(const std::string& fileName, const std::string& fileMd5);
};

}  // namespace emberlyn
