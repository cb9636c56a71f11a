// Resource side speed: CRC-32 (zlib against a plain table loop), container build against `cp` of
// the same loose files (run alternately in one process), and asset registry load/unload cycles.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tools/Packer.h"
#include "resources/Assets.h"
#include "resources/CRC32.h"
#include "resources/VDisk.h"
#include "resources/Versions.h"

namespace fs = std::filesystem;

namespace {

// Filled once, on the first call, from a fixed seed, so each run hashes and copies the same
// 67,108,864 bytes. Callers fetch it before their timed loops, which keeps the cost of generating
// it out of the results.
const std::vector<uint8_t>& Data64M() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(64u << 20);
    std::mt19937 rng(7);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

// The reference for zlib: one table lookup per input byte. The low byte of the running value,
// xored with the input, picks the entry, and the other 24 bits move down to be xored with it. The
// table is built inside the first call. With n = 0 the result is ~0xFFFFFFFF = 0.
uint32_t TableCrc(const uint8_t* p, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t e = i;
      // One step per bit, lowest first, folding in the reversed polynomial when a 1 is shifted
      // out. For i = 128 seven plain shifts bring e to 1 and the eighth gives 0xEDB88320.
      for (int j = 0; j < 8; ++j) e = (e & 1) ? (e >> 1) ^ 0xEDB88320u : e >> 1;
      t[i] = e;
    }
    return t;
  }();
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) r = table[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return ~r;
}

// Runs f once and returns its wall time; the monotonic clock keeps system time changes out of it.
template <class F>
double Seconds(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Crc32_Zlib(benchmark::State& state) {
  auto& d = Data64M();
  for (auto _ : state) benchmark::DoNotOptimize(vorn::CRC32::Compute(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);

void BM_Crc32_TableLoop(benchmark::State& state) {
  auto& d = Data64M();
  for (auto _ : state) benchmark::DoNotOptimize(TableCrc(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32_TableLoop)->Unit(benchmark::kMillisecond);

// speedup = table loop time / zlib time over the same 64 MiB.
void BM_Crc32_ZlibSpeedupOverTable(benchmark::State& state) {
  auto& d = Data64M();
  double zlib = 0, table = 0;
  // Both loops run in each iteration, so a slow spell of the machine tends to hit both sides of
  // the ratio.
  for (auto _ : state) {
    zlib += Seconds([&] { benchmark::DoNotOptimize(vorn::CRC32::Compute(d.data(), d.size())); });
    table += Seconds([&] { benchmark::DoNotOptimize(TableCrc(d.data(), d.size())); });
  }
  // Decimal gigabytes over all iterations: 3 x 67,108,864 bytes is about 0.201.
  double gb = static_cast<double>(d.size()) * static_cast<double>(state.iterations()) / 1e9;
  state.counters["zlib_GBps"] = gb / zlib;
  state.counters["table_GBps"] = gb / table;
  state.counters["speedup"] = table / zlib;
}
BENCHMARK(BM_Crc32_ZlibSpeedupOverTable)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kLooseFiles = 200;

// Owns a temporary folder under a random name. The container and the copy made by the benchmark
// also go into it, so the destructor clears them too.
struct LooseFiles {
  fs::path dir;
  std::vector<std::string> names;
  int64_t bytes = 0;
  LooseFiles() {
    dir = fs::temp_directory_path() / ("emberlyn-res-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    auto& d = Data64M();
    // Rounded down to 335,544 bytes, so the files take 67,108,800 and the last 64 bytes of the
    // data stay unused; `bytes` holds the real sum.
    const size_t per = d.size() / kLooseFiles;  // 200 files, 64 MiB in all
    for (int i = 0; i < kLooseFiles; ++i) {
      std::string n = "b" + std::to_string(i) + ".content";
      // On the disk before the first run: the setup's writeback is not left to compete with a sync.
      int fd = ::open((dir / n).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // File i gets its own slice of the data. A short write counts as a failure, since the sizes
      // are relied on later.
      if (fd < 0 || ::write(fd, d.data() + i * per, per) != static_cast<ssize_t>(per) || ::fdatasync(fd) != 0)
        throw std::runtime_error("cannot write the loose files");
      ::close(fd);
      names.push_back(n);
      bytes += per;
    }
  }
  ~LooseFiles() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The build's time; ok is false when the container could not be written (a failing writer must
// not show as a fast one).
double BuildContainer(const LooseFiles& f, bool& ok) {
  return Seconds([&] {
    vorn::VDisk disk;
    for (auto& n : f.names) disk.AddFile(n, static_cast<int64_t>(Data64M().size() / kLooseFiles), "00000000");
    disk.name = (f.dir / "res").string();
    ok = disk.Save();
  });
}

extern "C" char** environ;

// `cp` of the same loose files into a folder of their own (the process spawn counted, as a shell would).
double CpCopy(const LooseFiles& f) {
  fs::path out = f.dir / "copy";
  std::error_code ec;
  // Done before the timing starts: each cp creates new files instead of overwriting the last copy.
  fs::remove_all(out, ec);
  fs::create_directories(out);
  std::vector<std::string> args{"cp"};
  for (auto& n : f.names) args.push_back((f.dir / n).string());
  args.push_back(out.string());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must be complete by now and stay
  // unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The wait is timed as well, so the figure runs until cp exits.
  return Seconds([&] {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    ::waitpid(pid, &status, 0);
  });
}

// speed_vs_cp = cp time / container build time (higher is better, 1.0 = as fast as cp).
void BM_ContainerBuild(benchmark::State& state) {
  LooseFiles files;
  double build = 0, copy = 0;
  for (auto _ : state) {
    bool ok = false;
    build += BuildContainer(files, ok);
    if (!ok) {
      state.SkipWithError("the container build failed (VDisk::Save returned false)");
      return;
    }
    copy += CpCopy(files);
  }
  double mb = static_cast<double>(files.bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["build_MBps"] = mb / build;
  state.counters["cp_MBps"] = mb / copy;
  state.counters["speed_vs_cp"] = copy / build;
}
BENCHMARK(BM_ContainerBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// Packs a single small text file, then times whole cycles of load, unload and one engine frame.
// Packing and initialisation stay outside the timed loop.
void BM_RegistryLoadUnloadCycle(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  fs::path dir = fs::temp_directory_path() / ("emberlyn-reg-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "src/Assets/Data");
  std::ofstream(dir / "src/Assets/Data/a.txt") << "payload";
  auto r = emberlyn::tools::PackContent((dir / "src").string(), (dir / "out").string(), 1);
  engine::Engine::Reset();
  // The registry's state is static and outlives a benchmark, so it is reset before the paths are
  // set and Initialize is called.
  vorn::Assets::ResetAll();
  vorn::Assets::basePath = r.platformDir + "/";
  vorn::Assets::updatePath = (dir / "none").string() + "/";
  auto m = vorn::Assets::Initialize();
  while (!m->isDone()) engine::Engine::Get().Frame();
  const auto type = engine::AssetType::Of(engine::AssetKind::Bytes);
  for (auto _ : state) {
    auto a = vorn::Assets::LoadAsset("Assets/Data/a.txt", type);
    vorn::Assets::UnloadAsset(a);
    engine::Engine::Get().Frame();  // the pass unloads it and its bundle
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // The engine is reset before the folder holding its content is deleted.
  engine::Engine::Reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_RegistryLoadUnloadCycle);

}  // namespace
