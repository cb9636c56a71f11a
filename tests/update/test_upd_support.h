#pragma once
// Shared fixture of the update tests: a content host serving a published version, a data folder,
// a packaged folder, the boot object and the boot screen, and a frame loop that pumps the events.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppMgr.h"
#include "app/Events.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "tests/support/temp_dir.h"
#include "tools/ContentHost.h"
#include "update/Downloader.h"
#include "update/UpdateView.h"
#include "update/Updater.h"
#include "resources/Utility.h"
#include "resources/VDisk.h"
#include "resources/Versions.h"

namespace upd {

namespace fs = std::filesystem;
using emberlyn::testing::ReadFile;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
using Files = std::map<std::string, std::string>;

inline std::string Bytes(int seed, size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2166136261u ^ static_cast<uint32_t>(seed);
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// Writes files into dir and builds "ver" and "res" there (names in map order).
inline void BuildContent(const fs::path& dir, int version, const Files& files) {
  fs::create_directories(dir);
  std::vector<std::string> names;
  for (auto& [name, body] : files) {
    WriteFile(dir / name, body);
    names.push_back(name);
  }
  ASSERT_TRUE(vorn::Versions::BuildVersions(dir.string(), names, version));
}

// The bodies of a container file, by record name; empty when it does not load.
inline Files ContainerFiles(const std::string& path) {
  vorn::VDisk disk;
  Files out;
  if (!disk.Load(path)) return out;
  std::string all = ReadFile(path);
  for (auto& f : disk.files()) out[f->name] = all.substr(static_cast<size_t>(f->offset), static_cast<size_t>(f->len));
  return out;
}

class UpdateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    events_.clear();
    log_.Clear();
    server_ = root_ / "server";
    package_ = root_ / "package";
    fs::create_directories(server_);
    fs::create_directories(package_);
    engine::Application::SetDataFolder((root_ / "data").string());
    engine::Application::SetStreamingAssetsPath(package_.string());
    engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    dlc_ = engine::Application::persistentDataPath() + "/DLC/";
    host_ = std::make_unique<emberlyn::tools::ContentHost>(server_.string());
    ASSERT_TRUE(host_->Start(0));
    for (uint32_t id :
         {emberlyn::Events::UpdateSuccess, emberlyn::Events::StartApp, emberlyn::Events::UpdateFail,
          emberlyn::Events::DownLoadFail, emberlyn::Events::NetNotConnect, emberlyn::Events::RetryNotInWifi,
          emberlyn::Events::DickFull, emberlyn::Events::ResumeUpdate, emberlyn::Events::NeedUpdateApp})
      emberlyn::AppMgr::EventManager()->AddListener(
          id, emberlyn::EventHandler([this, id](const emberlyn::EventPtr&) { events_.push_back(id); }));
  }
  void TearDown() override {
    view_.reset();
    engine::Engine::Reset();
    host_->Stop();
  }

  void Publish(int version, const Files& files) { BuildContent(server_ / "AndroidRelease", version, files); }
  void PackageContent(int version, const Files& files) { BuildContent(package_, version, files); }

  // The boot scene's updater with the boot screen as its listener; Init starts the update.
  vorn::Updater* Boot(bool init = true) {
    vorn::Updater* u = vorn::Updater::CreateBootObject();
    u->baseURL = host_->BaseUrl();
    view_ = std::make_unique<vorn::UpdateView>();
    u->listener = view_.get();
    updater_ = u;
    if (init) u->Init();
    return u;
  }

  // Runs frames (pumping queued events) until pred holds; false after the wall-clock limit.
  bool RunUntil(const std::function<bool()>& pred, int limitMs = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
      engine::Engine::Get().Frame();
      emberlyn::AppMgr::EventManager()->Update(1000);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  bool RunUntilFinished(int limitMs = 30000) {
    return RunUntil([this] { return Has(emberlyn::Events::StartApp) && !updater_; }, limitMs);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine::Engine::Get().Frame();
      emberlyn::AppMgr::EventManager()->Update(1000);
    }
  }

  bool Has(uint32_t id) const { return std::find(events_.begin(), events_.end(), id) != events_.end(); }
  size_t Count(uint32_t id) const { return static_cast<size_t>(std::count(events_.begin(), events_.end(), id)); }
  // Requests of one server file ("AndroidRelease/NAME").
  std::vector<emberlyn::tools::ContentRequestLog> Requests(const std::string& name) const {
    return host_->RequestsFor("AndroidRelease/" + name);
  }
  Files Installed() const { return ContainerFiles(dlc_ + "res"); }
  // Files in the save folder other than ver, ver.tmp, res and its check stamp (loose files and
  // temporaries).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(dlc_, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(dlc_)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), dlc_).string();
      if (rel != "ver" && rel != "ver.tmp" && rel != "res" && rel != "res.verified") out.push_back(rel);
    }
    return out;
  }

  TempDir root_;
  fs::path server_, package_;
  std::string dlc_;
  std::unique_ptr<emberlyn::tools::ContentHost> host_;
  std::unique_ptr<vorn::UpdateView> view_;
  engine::Handle<vorn::Updater> updater_;
  std::vector<uint32_t> events_;
  engine::LogCapture log_;
};

// A downloader on the fixture's content host, counting its finishes and collecting its failures.
class DownloaderFixture : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    d_ = engine::GameObject::Create("Downloads")->AddComponent<vorn::Downloader>();
    d_->onFinished = [this] { ++finished_; };
    d_->onFailed = [this](const vorn::Download& x) { failures_.push_back(x.error); };
    fs::create_directories(dlc_);
  }
  // The temporary file a download of body is written to (named by its hash).
  std::string Temp(const std::string& body) { return dlc_ + vorn::Utility::GetCRC32Hash(std::string_view(body)); }

  vorn::Downloader* d_ = nullptr;
  int finished_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace upd
