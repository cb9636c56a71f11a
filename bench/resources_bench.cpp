// Resource side speed: CRC-32 (zlib against a plain table loop), container build against a plain
// file copy of the same bytes, and asset registry load/unload cycles.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tools/Packer.h"
#include "update/Assets.h"
#include "update/CRC32.h"
#include "update/VDisk.h"
#include "update/Versions.h"

namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t>& Data64M() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(64u << 20);
    std::mt19937 rng(7);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

uint32_t TableCrc(const uint8_t* p, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t e = i;
      for (int j = 0; j < 8; ++j) e = (e & 1) ? (e >> 1) ^ 0xEDB88320u : e >> 1;
      t[i] = e;
    }
    return t;
  }();
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) r = table[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return ~r;
}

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
  for (auto _ : state) {
    zlib += Seconds([&] { benchmark::DoNotOptimize(vorn::CRC32::Compute(d.data(), d.size())); });
    table += Seconds([&] { benchmark::DoNotOptimize(TableCrc(d.data(), d.size())); });
  }
  double gb = static_cast<double>(d.size()) * static_cast<double>(state.iterations()) / 1e9;
  state.counters["zlib_GBps"] = gb / zlib;
  state.counters["table_GBps"] = gb / table;
  state.counters["speedup"] = table / zlib;
}
BENCHMARK(BM_Crc32_ZlibSpeedupOverTable)->Unit(benchmark::kMillisecond)->Iterations(3);

struct LooseFiles {
  fs::path dir;
  std::vector<std::string> names;
  int64_t bytes = 0;
  LooseFiles() {
    dir = fs::temp_directory_path() / ("emberlyn-res-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    auto& d = Data64M();
    const size_t per = 1u << 20;  // 32 files of 1 MiB
    for (int i = 0; i < 32; ++i) {
      std::string n = "b" + std::to_string(i) + ".content";
      std::ofstream o(dir / n, std::ios::binary);
      o.write(reinterpret_cast<const char*>(d.data() + i * per), per);
      names.push_back(n);
      bytes += per;
    }
  }
  ~LooseFiles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

double BuildContainer(const LooseFiles& f) {
  return Seconds([&] {
    vorn::VDisk disk;
    for (auto& n : f.names) disk.AddFile(n, 1 << 20, "00000000");
    disk.name = (f.dir / "res").string();
    disk.Save();
  });
}

double PlainCopy(const LooseFiles& f) {
  return Seconds([&] {
    std::FILE* out = std::fopen((f.dir / "copy").c_str(), "wb");
    std::vector<char> buf(1 << 16);
    for (auto& n : f.names) {
      std::FILE* in = std::fopen((f.dir / n).c_str(), "rb");
      size_t got;
      while ((got = std::fread(buf.data(), 1, buf.size(), in)) > 0) std::fwrite(buf.data(), 1, got, out);
      std::fclose(in);
    }
    std::fclose(out);
  });
}

// ratio = container build throughput / plain copy throughput (1.0 = as fast as a copy).
void BM_ContainerBuild(benchmark::State& state) {
  LooseFiles files;
  double build = 0, copy = 0;
  for (auto _ : state) {
    build += BuildContainer(files);
    copy += PlainCopy(files);
  }
  double mb = static_cast<double>(files.bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["build_MBps"] = mb / build;
  state.counters["copy_MBps"] = mb / copy;
  state.counters["ratio"] = copy / build;
}
BENCHMARK(BM_ContainerBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RegistryLoadUnloadCycle(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  fs::path dir = fs::temp_directory_path() / ("emberlyn-reg-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "src/Assets/Data");
  std::ofstream(dir / "src/Assets/Data/a.txt") << "payload";
  auto r = emberlyn::tools::PackContent((dir / "src").string(), (dir / "out").string(), 1);
  engine::Engine::Reset();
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
  engine::Engine::Reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_RegistryLoadUnloadCycle);

}  // namespace
