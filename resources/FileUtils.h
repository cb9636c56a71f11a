#pragma once
#include <string>

namespace emberlyn {

// Deleting a folder tree.
class FileUtils {
 public:
  // Deletes the folder with all its files and sub-folders. A failed delete of the emptied folder
  // is logged as a warning and tried once more; false when that fails too.
  static bool DeleteFilesRecursively(const std::string& folder);
};

}  // namespace emberlyn
