/*
 * Deletes a folder tree from the inside out, trying the final removal of each folder a second time
 * after a logged warning.
 */
#include "resources/FileUtils.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

namespace emberlyn {

bool FileUtils::DeleteFilesRecursively(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> subs;
  for (auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code ec2;
    // A link to a directory is removed as a link, so its target keeps its contents.
    if (e.is_directory(ec2) && !e.is_symlink(ec2))
      subs.push_back(e.path());
    else
      fs::remove(e.path(), ec2);
  }
  for (auto& s : subs) DeleteFilesRecursively(s.string());
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (fs::remove(folder, ec) || !fs::exists(folder)) return true;
  engine::Debug::LogWarning(ec.message());
  ec.clear();
  return fs::remove(folder, ec);
}

}  // namespace emberlyn
