#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "resources/VDisk.h"
#include "resources/VFile.h"

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
}  // namespace engine

namespace vorn {

enum class VerifyBy { Size = 0, Hash = 1 };

using VFileMap = std::unordered_map<std::string, VFilePtr>;

// The version store: the packaged ("base") and server ("update") version lists, the installed
// container, and the rule that decides which files must be downloaded.
// Version list "ver": int32 version, int32 count, count records; record 0 is "res" when built here.
class Versions {
 public:
  static constexpr const char* Dataname = "res";
  static constexpr const char* Filename = "ver";

  static VerifyBy verifyBy;  // Hash by default

  // Version number of a version list; -1 (logged) when missing or shorter than 4 bytes.
  static int32_t LoadVersion(const std::string& filename);
  // Reads a version list into the update map (update true) or the base map, returning its records
  // in file order, and makes the sub-folders that record names carry beside the list.
  // nullopt (logged, map left empty) when the file is missing or any record is damaged or unsafe.
  static std::optional<std::vector<VFilePtr>> LoadVersions(const std::string& filename, bool update);
  static bool LoadDisk(const std::string& filename);
  // Whether the file at path (folder + resource name) must be downloaded.
  static bool IsNew(const std::string& path, int64_t len, const std::string& hash);
  // Repacks the container at savePath with the downloaded newFiles, keeping the installed records
  // that the update list still names. False (logged) on failure; the old container stays then.
  // With `order` (the update list) the records follow its order.
  static bool UpdateDisk(const std::string& savePath, std::vector<VFilePtr>& newFiles,
                         const std::vector<VFilePtr>* order = nullptr);
  // Opens a bundle: a loose file at url when it lies in the container's own (update) folder or
  // when the container has no entry of that name; else the container entry; else url as given.
  static std::shared_ptr<engine::AssetBundle> LoadAssetBundleFromFile(const std::string& url);
  static std::shared_ptr<engine::AssetBundleCreateRequest> LoadAssetBundleFromFileAsync(const std::string& url);
  // Build-time writer: "res" from the named files in outputPath, then "ver" (record 0 = "res").
  static bool BuildVersions(const std::string& outputPath, const std::vector<std::string>& bundles, int32_t version);
  // A version list read into a new map; nullopt when missing, damaged or when a name repeats.
  static std::optional<VFileMap> LoadVersionFileMap(const std::string& filename);

  static VDisk& disk();
  static VFileMap& updateData();
  static VFileMap& baseData();
  // Fresh state (tests).
  static void Reset();

 private:
  static bool ReadList(const std::string& filename, int32_t* version, std::vector<VFilePtr>& out);
};

}  // namespace vorn
