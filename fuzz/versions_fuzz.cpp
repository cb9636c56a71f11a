// Fuzzes the readers of outside files: version lists, containers and bundles.
// The first byte picks the reader; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/core/Log.h"
#include "resources/VDisk.h"
#include "resources/Versions.h"

namespace fs = std::filesystem;

namespace {

// On the heap and never freed, because the exit handler needs the path after WorkDir's own static
// has been destroyed: that static finishes construction after the handler is registered, so it
// goes first.
fs::path* g_dir = nullptr;

void RemoveWorkDir() {
  std::error_code ec;
  if (g_dir) fs::remove_all(*g_dir, ec);
}

// The folder is made on first use, with the process id in its name so that parallel fuzzing
// processes do not overwrite each other's input.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("emberlyn-versions-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    engine::Debug::SetConsoleOutput(false);
    g_dir = new fs::path(d);
    std::atexit(RemoveWorkDir);
    return d;
  }();
  return dir;
}

// Every run reuses one file; "wb" empties it first, so nothing of a longer earlier input remains.
std::string WriteInput(const uint8_t* data, size_t size) {
  fs::path p = WorkDir() / "input";
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return p.string();
}

}  // namespace

// Once the first byte is taken off, data and size describe just the file, which the bounds check
// on disk entries relies on. A first byte of 6 picks mode 2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t mode = data[0] % 4;
  ++data;
  --size;
  static unsigned runs = 0;
  if (++runs % 512 == 0) {
    // Sub-folders made for names in version lists pile up; clear them now and then.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(WorkDir(), ec))
      if (e.is_directory()) fs::remove_all(e.path(), ec);
  }
  switch (mode) {
    case 0: {
      auto list = vorn::Versions::LoadVersions(WriteInput(data, size), true);
      if (list)
        for (auto& f : *list) (void)vorn::Versions::IsNew((WorkDir() / f->name).string(), f->len, f->hash);
      break;
    }
    case 1: {
      vorn::VDisk disk;
      if (disk.Load(WriteInput(data, size))) {
        for (auto& f : disk.files()) {
          // An entry may end exactly at the end of the file: with 100 bytes, offset 90 and length
          // 10 pass, length 11 traps.
          if (f->offset < 0 || f->offset + f->len > static_cast<int64_t>(size)) __builtin_trap();
          (void)disk.GetFile(f->name);
        }
      }
      break;
    }
    case 2: {
      engine::bundle::Index idx;
      if (engine::bundle::Parse(data, size, idx)) {
        auto b = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size), "fuzz");
        if (b) {
          (void)b->LoadAllAssets();
          (void)b->mainAsset();
          for (auto& s : b->GetAllScenePaths()) (void)b->LoadSceneAsset(s);
        }
      }
      break;
    }
    case 3:
      (void)vorn::Versions::LoadVersionFileMap(WriteInput(data, size));
      break;
  }
  // This data outlives a run, so it is cleared to keep one input's entries from affecting the
  // next.
  vorn::Versions::updateData().clear();
  return 0;
}
