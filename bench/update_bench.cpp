// The update's downloads over loopback against three `curl` processes fetching the same files, and
// the container repack against a plain copy of the container.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "tools/ContentHost.h"
#include "update/Downloader.h"
#include "resources/Utility.h"
#include "resources/VFile.h"
#include "resources/Versions.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 200;
constexpr size_t kTotal = 64u << 20;

std::string Bytes(int seed, size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2166136261u ^ static_cast<uint32_t>(seed);
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

void Write(const fs::path& p, const std::string& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

std::vector<std::string> Names() {
  std::vector<std::string> n;
  for (int i = 0; i < kFiles; ++i) n.push_back("b" + std::to_string(1000 + i) + ".content");
  return n;
}

// Content of one version: kFiles bundles adding up to kTotal bytes.
void BuildVersion(const fs::path& dir, int version) {
  auto names = Names();
  for (int i = 0; i < kFiles; ++i)
    Write(dir / names[static_cast<size_t>(i)], Bytes(version * 1000 + i, kTotal / kFiles));
  vorn::Versions::BuildVersions(dir.string(), names, version);
}

struct World {
  fs::path root;
  fs::path v1, server;
  std::unique_ptr<emberlyn::tools::ContentHost> host;
  World() {
    root = fs::temp_directory_path() / ("emberlyn-update-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    v1 = root / "v1";
    server = root / "server";
    BuildVersion(v1, 1);
    fs::create_directories(server);
    host = std::make_unique<emberlyn::tools::ContentHost>(server.string());
    host->Start(0);
    engine::Debug::SetConsoleOutput(false);
  }
  ~World() {
    host->Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static World& Get() {
    static World w;
    return w;
  }
};

// The files of the download cases: kDlFiles x 320 KiB below "dl/" on the host.
constexpr int kDlFiles = 200;
constexpr size_t kDlBytes = 320u << 10;

struct DlFile {
  std::string name, url, hash;
};

const std::vector<DlFile>& DlFiles() {
  static std::vector<DlFile> files = [] {
    World& w = World::Get();
    std::vector<DlFile> out;
    for (int i = 0; i < kDlFiles; ++i) {
      std::string name = "d" + std::to_string(1000 + i) + ".content";
      std::string body = Bytes(5000 + i, kDlBytes);
      Write(w.server / "dl" / name, body);
      out.push_back({name, w.host->BaseUrl() + "dl/" + name, vorn::Utility::GetCRC32Hash(std::string_view(body))});
    }
    return out;
  }();
  return files;
}

// Ours: the downloader of the update (window of 3, each file checked by length and CRC-32 and
// moved into place), driven by frames as fast as they come; from the first AddDownload to onFinished.
double RunDownloader(const fs::path& dir) {
  engine::Engine::Reset();
  fs::create_directories(dir);
  bool done = false;
  auto start = Clock::now();
  auto* d = engine::GameObject::Create("Downloads")->AddComponent<vorn::Downloader>();
  d->onFinished = [&] { done = true; };
  for (auto& f : DlFiles()) d->AddDownload(f.url, f.name, (dir / f.name).string(), f.hash, kDlBytes);
  d->StartDownload();
  auto limit = start + std::chrono::seconds(120);
  while (!done && Clock::now() < limit) engine::Engine::Get().Frame();
  double t = std::chrono::duration<double>(Clock::now() - start).count();
  if (!done || d->failedCount() > 0) std::fprintf(stderr, "download run did not finish\n");
  return t;
}

// The reference: three `curl` processes, each fetching a third of the files one after the other
// over one connection, straight into files.
double RunCurl3(const fs::path& dir) {
  fs::create_directories(dir);
  const auto& files = DlFiles();
  std::vector<std::vector<std::string>> args(3);
  for (auto& a : args) a = {"curl", "-s", "-S", "--fail"};
  for (size_t i = 0; i < files.size(); ++i) {
    auto& a = args[i % 3];
    a.push_back("-o");
    a.push_back((dir / files[i].name).string());
    a.push_back(files[i].url);
  }
  auto start = Clock::now();
  std::vector<pid_t> pids;
  for (auto& a : args) {
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) == 0) pids.push_back(pid);
  }
  bool ok = pids.size() == 3;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  double t = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ok) std::fprintf(stderr, "curl run failed\n");
  return t;
}

// Ours and the reference alternate (the one to go first alternates too); overInstalled keeps the
// files of the previous run in place, so every file replaces an installed one.
void DownloadVsCurl3(benchmark::State& state, bool overInstalled) {
  World& w = World::Get();
  DlFiles();
  fs::path ours = w.root / "dl-ours", ref = w.root / "dl-curl";
  if (overInstalled) {
    RunDownloader(ours);
    RunCurl3(ref);
  }
  double tOurs = 0, tRef = 0;
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!overInstalled) {
      fs::remove_all(ours);
      fs::remove_all(ref);
    }
    double a = 0, b = 0;
    if (turn++ % 2 == 0) {
      a = RunDownloader(ours);
      b = RunCurl3(ref);
    } else {
      b = RunCurl3(ref);
      a = RunDownloader(ours);
    }
    tOurs += a;
    tRef += b;
    state.ResumeTiming();
    state.SetIterationTime(a);
  }
  engine::Engine::Reset();
  state.counters["ours_s"] = tOurs / static_cast<double>(state.iterations());
  state.counters["curl3_s"] = tRef / static_cast<double>(state.iterations());
  state.counters["speed_vs_curl3"] = tRef / tOurs;  // higher is better
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDlFiles * static_cast<int64_t>(kDlBytes));
}

void BM_Download200FilesVsCurl3(benchmark::State& state) { DownloadVsCurl3(state, false); }
BENCHMARK(BM_Download200FilesVsCurl3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_Download200FilesOverInstalledVsCurl3(benchmark::State& state) { DownloadVsCurl3(state, true); }
BENCHMARK(BM_Download200FilesOverInstalledVsCurl3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// Repack of the 64 MiB container with two new files against a copy of the container file.
void BM_RepackVsCopy(benchmark::State& state) {
  World& w = World::Get();
  fs::path dir = w.root / "repack";
  double repack = 0, copy = 0, sync = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(w.v1 / "res", dir / "res");
    auto names = Names();
    Write(dir / names[0], Bytes(7, kTotal / kFiles));
    Write(dir / names[1], Bytes(8, kTotal / kFiles));
    vorn::Versions::Reset();
    vorn::Versions::LoadVersions((w.v1 / "ver").string(), true);
    vorn::Versions::LoadDisk((dir / "res").string());
    std::vector<vorn::VFilePtr> files;
    for (int i = 0; i < 2; ++i) {
      std::error_code ec;
      auto len = static_cast<int64_t>(fs::file_size(dir / names[static_cast<size_t>(i)], ec));
      files.push_back(std::make_shared<vorn::VFile>(names[static_cast<size_t>(i)], len, "00000000"));
    }
    state.ResumeTiming();
    auto t0 = Clock::now();
    const bool ok = vorn::Versions::UpdateDisk((dir / "res").string(), files);
    double t = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    if (!ok) {
      // A repack that failed did not do the work: it must not show as a fast one.
      state.SkipWithError("the repack failed (Versions::UpdateDisk returned false)");
      state.ResumeTiming();
      return;
    }
    auto c0 = Clock::now();
    fs::copy_file(dir / "res", dir / "res.copy", fs::copy_options::overwrite_existing);
    copy += std::chrono::duration<double>(Clock::now() - c0).count();
    // For context only: what making the copy as durable as the repack would add.
    auto s0 = Clock::now();
    if (std::FILE* f = std::fopen((dir / "res.copy").c_str(), "rb")) {
      ::fsync(fileno(f));
      std::fclose(f);
    }
    sync += std::chrono::duration<double>(Clock::now() - s0).count();
    repack += t;
    state.ResumeTiming();
    state.SetIterationTime(t);
  }
  state.counters["repack_s"] = repack / static_cast<double>(state.iterations());
  state.counters["copy_s"] = copy / static_cast<double>(state.iterations());
  state.counters["copy_sync_s"] = sync / static_cast<double>(state.iterations());
  state.counters["speed_vs_copy"] = copy / repack;  // higher is better
}
BENCHMARK(BM_RepackVsCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
