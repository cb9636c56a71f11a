/*
 * Forms bundle names and hashed file names by text handling alone, without touching the disk.
 */
#include "resources/PathUtils.h"

#include <cctype>

#include "engine/text/TextUtils.h"

namespace emberlyn {

const std::vector<std::string> PathUtils::SkipMd5Files = {"files.txt", "version.txt", "LuaVersion.json"};

std::optional<std::string> PathUtils::PathToBundleName(const std::string& filePath) {
  if (filePath.empty()) return std::nullopt;
  // An extension in the path is kept: "UI/Main.prefab" gives "ui_main.prefab.content".
  std::string s = engine::AsciiLower(filePath);
  for (auto& c : s)
    if (c == '\\' || c == '/') c = '_';
  return s + ".content";
}

std::string PathUtils::GetFileNameWithMd5(const std::string& fileName, const std::string& fileMd5) {
  // Matches the whole string, case included.
  for (auto& skip : SkipMd5Files)
    if (skip == fileName) return fileName;
  // The last dot counts: "a.tar.gz" with "h" gives "a.tar.h.gz".
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return fileName + "." + fileMd5;
  return fileName.substr(0, dot) + "." + fileMd5 + fileName.substr(dot);
}

}  // namespace emberlyn
