#include "resources/PathUtils.h"

#include <cctype>


namespace emberlyn {

const std::vector<std::string> PathUtils::SkipMd5Files = {"files.txt", "version.txt", "LuaVersion.json"};

std::optional<std::string> PathUtils::PathToBundleName(const std::string& filePath) {
  if (filePath.empty()) return std::nullopt;
  std::string s = filePath;
  for (auto& c : s) {
    if (c == '\\' || c == '/') c = '_';
    else c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s + ".content";
}

std::string PathUtils::GetFileNameWithMd5(const std::string& fileName, const std::string& fileMd5) {
  for (auto& skip : SkipMd5Files)
    if (skip == fileName) return fileName;
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return fileName + "." + fileMd5;
  return fileName.substr(0, dot) + "." + fileMd5 + fileName.substr(dot);
}

}  // namespace emberlyn
