/*
 * Keeps the installed container and the two version lists in one process-wide State, and works out
 * from them which files need downloading and where a bundle's bytes lie. LoadVersions and LoadDisk
 * fill that state, while IsNew, UpdateDisk and ResolveBundle read it, so their answers depend on
 * what was loaded before. BuildVersions and LoadVersionFileMap work on local data and leave the
 * shared state alone. The state is reached without locking, so a call that changes it must not
 * overlap with another.
 */
#include "resources/Versions.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/Log.h"
#include "resources/RecordIO.h"
#include "resources/ResourceNames.h"
#include "engine/assets/AssetBundle.h"
#include "resources/Utility.h"
#include "engine/core/Engine.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

struct State {
  VDisk disk;
  VFileMap updateData;
  VFileMap baseData;
};

State& S() {
  // Built on first use and not deleted, so it can be reached during static initialisation and at
  // exit, whatever order other statics are built or destroyed in.
  static State* s = new State();
  return *s;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// Gives -1 on error, a value no real length equals, so comparing it with a listed length fails
// without a separate check.
int64_t FileSizeOf(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

}  // namespace

VerifyBy Versions::verifyBy = VerifyBy::Hash;

VDisk& Versions::disk() { return S().disk; }
VFileMap& Versions::updateData() { return S().updateData; }
VFileMap& Versions::baseData() { return S().baseData; }

void Versions::Reset() {
  S().disk = VDisk();
  S().updateData.clear();
  S().baseData.clear();
  verifyBy = VerifyBy::Hash;
}

int32_t Versions::LoadVersion(const std::string& filename) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(filename.c_str(), "rb"));
  if (!f) {
    // No list yet is the normal first start, not an error.
    if (errno == ENOENT)
      engine::Debug::Log("LoadVersion: no " + filename + " yet");
    else
      engine::Debug::LogError("LoadVersion: cannot open " + filename);
    return -1;
  }
  // The reader is limited to 4 bytes because the version number comes first; the records behind it
  // are not looked at here.
  io::Reader r(f.get(), 4);
  int32_t v = -1;
  if (!r.ReadInt32(v)) {
    engine::Debug::LogError("LoadVersion: cannot read " + filename);
    return -1;
  }
  return v;
}

bool Versions::ReadList(const std::string& filename, int32_t* version, std::vector<VFilePtr>& out) {
  std::error_code ec;
  if (!fs::is_regular_file(filename, ec)) {
    engine::Debug::LogError("LoadVersions: missing " + filename);
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(filename.c_str(), "rb"));
  if (!f) {
    engine::Debug::LogError("LoadVersions: cannot open " + filename);
    return false;
  }
  io::Reader r(f.get(), FileSizeOf(filename));
  int32_t ver = 0, count = 0;
  if (!r.ReadInt32(ver)) {
    engine::Debug::LogError("LoadVersions: damaged " + filename);
    return false;
  }
  engine::Debug::Log("LoadVersions:" + std::to_string(ver));
  // Dividing the bytes left by the smallest record size caps the count before the reserve below. A
  // damaged count of two billion in a short file is refused here instead of allocating.
  if (!r.ReadInt32(count) || count < 0 || count > r.remaining() / io::kMinRecordBytes) {
    engine::Debug::LogError("LoadVersions: damaged " + filename + ": bad record count");
    return false;
  }
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto file = std::make_shared<VFile>();
    std::string why;
    if (!r.ReadRecord(*file, &why)) {
      engine::Debug::LogError("LoadVersions: damaged " + filename + ": record " + std::to_string(i) + ": " + why);
      out.clear();
      return false;
    }
    out.push_back(std::move(file));
  }
  if (version) *version = ver;
  return true;
}

std::optional<std::vector<VFilePtr>> Versions::LoadVersions(const std::string& filename, bool update) {
  VFileMap& map = update ? S().updateData : S().baseData;
  // Cleared before reading, so a failed load leaves an empty map and not the records of an earlier
  // list.
  map.clear();
  std::vector<VFilePtr> list;
  if (!ReadList(filename, nullptr, list)) return std::nullopt;
  fs::path dir = fs::path(filename).parent_path();
  if (dir.empty()) dir = ".";
  for (auto& file : list) {
    // A repeated name overwrites the earlier map entry, while the returned list keeps both
    // records.
    map[file->name] = file;
    size_t slash = file->name.rfind('/');
    if (slash != std::string::npos) {
      // For "ui/a.content" this makes the folder "ui" beside the list. A folder that cannot be
      // made is passed over without failing the load.
      if (auto sub = ResolveInside(dir, file->name.substr(0, slash))) {
        std::error_code ec;
        fs::create_directories(*sub, ec);
      }
    }
  }
  return list;
}

bool Versions::LoadDisk(const std::string& filename) { return S().disk.Load(filename); }

bool Versions::IsNew(const std::string& path, int64_t len, const std::string& hash) {
  // The cheap checks come first: the base list, then the container, then the loose file, whose
  // bytes are read last. FindByPath also matches shorter tails, so a path with the folder in front
  // still finds its record.
  if (auto base = FindByPath(S().baseData, path)) {
    // A path that resolves to the base list's own "res" record is not downloaded, whatever length
    // and hash were asked for.
    if (base->name == Dataname) return false;
    if (base->len == len && EqualsIgnoreCase(base->hash, hash)) return false;
  }
  if (S().disk.Exists()) {
    auto f = S().disk.GetFile(path);
    if (f && f->len == len && EqualsIgnoreCase(f->hash, hash)) return false;
  }
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return true;
  if (FileSizeOf(path) != len) return true;
  // Reached once the length matches. With VerifyBy::Size that is enough; otherwise the file's CRC
  // must match too, and a file that cannot be hashed counts as new.
  if (verifyBy == VerifyBy::Hash) {
    auto h = Utility::GetCRC32HashOfFile(path);
    return !h || !EqualsIgnoreCase(*h, hash);
  }
  return false;
}

bool Versions::UpdateDisk(const std::string& savePath, std::vector<VFilePtr>& newFiles,
                          const std::vector<VFilePtr>* order) {
  // Needs LoadVersions with update true beforehand: with an empty update map no installed record
  // is kept.
  std::vector<VFilePtr> kept;
  for (auto& f : S().disk.files())
    if (S().updateData.count(f->name)) kept.push_back(f);
  return S().disk.Update(savePath, newFiles, kept, order);
}

bool Versions::BuildVersions(const std::string& outputPath, const std::vector<std::string>& bundles, int32_t version) {
  fs::path dir(outputPath);
  std::error_code ec;
  // The previous outputs go first, so a build that fails early does not leave an old list beside
  // new bundles.
  fs::remove(dir / Filename, ec);
  fs::remove(dir / Dataname, ec);
  VDisk disk;
  for (auto& name : bundles) {
    auto path = ResolveInside(dir, name);
    if (!path) {
      engine::Debug::LogError("BuildVersions: bad file name " + name);
      return false;
    }
    auto hash = Utility::GetCRC32HashOfFile(path->string());
    int64_t len = FileSizeOf(path->string());
    if (!hash || len < 0) {
      engine::Debug::LogError("BuildVersions: cannot read " + path->string());
      return false;
    }
    disk.AddFile(name, len, *hash);
  }
  // Save reads the loose files from the folder of this name, so it must be set before the call.
  // The hash and length of "res" can be taken only after Save has written it.
  disk.name = (dir / Dataname).string();
  if (!disk.Save()) return false;
  auto resHash = Utility::GetCRC32HashOfFile(disk.name);
  int64_t resLen = FileSizeOf(disk.name);
  if (!resHash || resLen < 0) return false;
  std::string out;
  io::PutInt32(out, version);
  // One more than the bundles, for the "res" record: two bundles give a count of 3, written as
  // res, first, second.
  io::PutInt32(out, static_cast<int32_t>(bundles.size() + 1));
  io::PutRecord(out, VFile(Dataname, resLen, *resHash));
  for (auto& f : disk.files()) io::PutRecord(out, *f);
  std::string verPath = (dir / Filename).string();
  std::ofstream o(verPath, std::ios::binary | std::ios::trunc);
  o.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Closing flushes the buffered bytes, so the test below also catches a write that fails at that
  // point.
  o.close();
  if (!o) {
    engine::Debug::LogError("BuildVersions: cannot write " + verPath);
    return false;
  }
  return true;
}

std::optional<VFileMap> Versions::LoadVersionFileMap(const std::string& filename) {
  std::error_code ec;
  if (!fs::is_regular_file(filename, ec)) return std::nullopt;
  std::vector<VFilePtr> list;
  if (!ReadList(filename, nullptr, list)) return std::nullopt;
  VFileMap map;
  for (auto& f : list) {
    // emplace does not overwrite, so a repeated name shows up as a failed insert and rejects the
    // whole list, unlike LoadVersions.
    if (!map.emplace(f->name, f).second) {
      engine::Debug::LogError("LoadVersionFileMap: repeated name " + f->name + " in " + filename);
      return std::nullopt;
    }
  }
  return map;
}

}  // namespace vorn

// ---- Opening bundles

namespace vorn {
namespace {

struct BundleSource {
  std::string path;
  uint64_t offset = 0;
  uint64_t maxLength = UINT64_MAX;
  std::string name;
};

// Compares path text without touching the disk. "DLC/ui/a" relative to "DLC" is "ui/a" and counts
// as inside; "base/a" gives "../base/a" and does not. An empty result means no relative path
// exists between the two.
bool IsUnder(const fs::path& file, const fs::path& folder) {
  auto rel = file.lexically_normal().lexically_relative(folder.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

// Loose file in the update (container) folder, then the container entry, then the path as given.
BundleSource ResolveBundle(const std::string& url) {
  std::error_code ec;
  bool loose = fs::is_regular_file(url, ec);
  VDisk& disk = Versions::disk();
  VFilePtr rec = disk.Exists() ? disk.GetFile(url) : nullptr;
  // The container entry wins unless a loose file lies in the container's own folder. With the
  // container at "DLC/res", an existing "DLC/a" is opened directly, while "base/a" is served from
  // the container if it has a record for "a". An offset of -1 marks a record with no body to open,
  // so the url is used as given.
  if (rec && rec->offset >= 0 && !(loose && IsUnder(url, fs::path(disk.name).parent_path()))) {
    return {disk.name, static_cast<uint64_t>(rec->offset), static_cast<uint64_t>(rec->len),
            std::string(LastComponent(rec->name))};
  }
  return {url, 0, UINT64_MAX, {}};
}

}  // namespace

std::shared_ptr<engine::AssetBundle> Versions::LoadAssetBundleFromFile(const std::string& url) {
  BundleSource s = ResolveBundle(url);
  return engine::AssetBundle::LoadFromFile(s.path, s.offset, s.name, s.maxLength);
}

std::shared_ptr<engine::AssetBundleCreateRequest> Versions::LoadAssetBundleFromFileAsync(const std::string& url) {
  BundleSource s = ResolveBundle(url);
  return engine::AssetBundle::LoadFromFileAsync(s.path, s.offset, s.name, s.maxLength);
}

namespace {
// Registers Reset during static initialisation, so no caller has to do it by hand.
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Update, "Versions", &Versions::Reset);
}  // namespace

}  // namespace vorn
