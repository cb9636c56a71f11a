// The hot update over loopback against three parallel curl transfers of the same bytes, and the
// container repack against a plain copy of the container.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppMgr.h"
#include "app/Events.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tools/ContentHost.h"
#include "update/Updater.h"
#include "update/VFile.h"
#include "update/Versions.h"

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
  for (int i = 0; i < kFiles; ++i) Write(dir / names[static_cast<size_t>(i)], Bytes(version * 1000 + i, kTotal / kFiles));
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
    BuildVersion(server / "AndroidRelease", 2);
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

// Installs version 1 as the app would have it before the update.
std::string PrepareData(World& w) {
  fs::path data = w.root / "data";
  fs::remove_all(data);
  fs::path dlc = data / "persistent" / "DLC";
  fs::create_directories(dlc);
  fs::copy_file(w.v1 / "res", dlc / "res");
  fs::copy_file(w.v1 / "ver", dlc / "ver");
  return data.string();
}

double RunUpdate(World& w, const std::string& data) {
  engine::Engine::Reset();
  emberlyn::AppMgr::ResetForTests();
  vorn::Versions::Reset();
  engine::Application::SetDataFolder(data);
  engine::Application::SetStreamingAssetsPath((w.root / "nopackage").string());
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  bool done = false;
  emberlyn::AppMgr::EventManager()->AddListener(emberlyn::Events::StartApp,
                                                emberlyn::EventHandler([&](const emberlyn::EventPtr&) { done = true; }));
  auto start = Clock::now();
  vorn::Updater* u = vorn::Updater::CreateBootObject();
  u->baseURL = w.host->BaseUrl();
  u->Init();
  auto limit = start + std::chrono::seconds(120);
  while (!done && Clock::now() < limit) {
    engine::Engine::Get().Frame();
    emberlyn::AppMgr::EventManager()->Update(20);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t Sink(char* p, size_t s, size_t n, void* f) { return std::fwrite(p, s, n, static_cast<std::FILE*>(f)); }

// The same files with three transfers at a time, straight into files.
double RunCurl(World& w) {
  fs::path out = w.root / "curl";
  fs::remove_all(out);
  fs::create_directories(out);
  auto start = Clock::now();
  CURLM* m = curl_multi_init();
  curl_multi_setopt(m, CURLMOPT_MAX_TOTAL_CONNECTIONS, 3L);
  std::vector<std::pair<CURL*, std::FILE*>> handles;
  for (auto& name : Names()) {
    CURL* e = curl_easy_init();
    std::FILE* f = std::fopen((out / name).c_str(), "wb");
    std::string url = w.host->BaseUrl() + "AndroidRelease/" + name;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Sink);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
    curl_multi_add_handle(m, e);
    handles.emplace_back(e, f);
  }
  int running = 1;
  while (running) {
    curl_multi_perform(m, &running);
    if (running) curl_multi_poll(m, nullptr, 0, 100, nullptr);
  }
  for (auto& [e, f] : handles) {
    curl_multi_remove_handle(m, e);
    curl_easy_cleanup(e);
    std::fclose(f);
  }
  curl_multi_cleanup(m);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Update200FilesVsCurl(benchmark::State& state) {
  World& w = World::Get();
  double update = 0, curl = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string data = PrepareData(w);
    state.ResumeTiming();
    double t = RunUpdate(w, data);
    state.PauseTiming();
    update += t;
    curl += RunCurl(w);
    state.ResumeTiming();
    state.SetIterationTime(t);
  }
  state.counters["update_s"] = update / static_cast<double>(state.iterations());
  state.counters["curl3_s"] = curl / static_cast<double>(state.iterations());
  state.counters["speed_vs_curl3"] = curl / update;  // higher is better
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_Update200FilesVsCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
    vorn::Versions::UpdateDisk((dir / "res").string(), files);
    double t = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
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
