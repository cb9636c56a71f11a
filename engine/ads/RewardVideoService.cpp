/*
 * Plays a scripted ad service: calls are logged, and the scripted answers are delivered on worker
 * threads. One mutex-guarded record holds all state, and load serials, counted from 1, tie an ad
 * to its listener slot and its release mark. Callbacks run with the mutex free, so a listener can
 * itself load, show or release. Init must have succeeded on its worker before CreateAdLoader
 * returns a loader.
 */
#include "engine/ads/RewardVideoService.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Workers.h"

namespace engine::ads {

namespace {

// `mu` guards every other field and is not recursive: a function that locks it must not call
// Record, script() or calls() while holding it.
struct State {
  std::mutex mu;
  AdScript script;
  std::vector<std::string> calls;
  bool initialised = false;
  int nextSerial = 1;
  std::set<int> released;
  std::vector<std::shared_ptr<IRewardAdInteractionListener>> listeners;  // by serial - 1
};

State& S() {
  static State s;
  static std::once_flag hook;
  // The reset hook is added once, on first use. Its inner S() calls run only at a reset, after `s`
  // has been built.
  std::call_once(hook, [] {
    Engine::OnReset(Engine::ResetOrder::Engine, "RewardVideoService", [] {
      // Joins before locking: the Init worker takes `mu` itself, so waiting with it held would
      // deadlock, and a late worker could write into the cleared state.
      RewardVideoService::Drain();
      std::lock_guard<std::mutex> g(S().mu);
      S().script = AdScript{};
      S().calls.clear();
      S().initialised = false;
      S().nextSerial = 1;
      S().released.clear();
      S().listeners.clear();
    });
  });
  return s;
}

void Record(std::string call) {
  std::lock_guard<std::mutex> g(S().mu);
  S().calls.push_back(std::move(call));
}

Workers& Threads() {
  static Workers w;
  return w;
}

void Spawn(std::function<void()> fn) { Threads().Spawn(std::move(fn)); }

}  // namespace

void RewardVideoService::Init(const std::string& appId, const std::string&, bool, InitCallback callback) {
  Record("init:" + appId);
  // The script is copied at the time of the call, so a later SetScript does not change an answer
  // already under way.
  AdScript sc = script();
  Spawn([sc, callback = std::move(callback)] {
    {
      // Stored before the callback runs, so the callback can create a loader at once. A scripted
      // failure also clears an earlier success.
      std::lock_guard<std::mutex> g(S().mu);
      S().initialised = sc.initSucceeds;
    }
    if (callback) callback(sc.initSucceeds, sc.initMessage);
  });
}

std::shared_ptr<AdLoader> RewardVideoService::CreateAdLoader() {
  Record("loader");
  std::lock_guard<std::mutex> g(S().mu);
  if (!S().initialised) return nullptr;
  return std::make_shared<AdLoader>();
}

void RewardVideoService::RequestPermissions() { Record("permissions"); }

void RewardVideoService::SetScript(AdScript script) {
  std::lock_guard<std::mutex> g(S().mu);
  S().script = std::move(script);
}

AdScript RewardVideoService::script() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().script;
}

std::vector<std::string> RewardVideoService::calls() {
  std::lock_guard<std::mutex> g(S().mu);
  return S().calls;
}

void RewardVideoService::Drain() { Threads().Join(); }

void AdLoader::LoadRewardVideo(const AdSlot& slot, std::shared_ptr<IRewardVideoLoadListener> listener) {
  Record("load:" + slot.codeId + ":" + slot.userId + ":" + std::to_string(slot.imageWidth) + "x" +
         std::to_string(slot.imageHeight) + ":" + std::to_string(slot.orientation) +
         (slot.supportDeepLink ? ":deeplink" : ""));
  AdScript sc = RewardVideoService::script();
  int serial;
  {
    std::lock_guard<std::mutex> g(S().mu);
    serial = S().nextSerial++;
    // Serial 3 makes three slots, and that ad's listener sits at index 2. A load that fails uses
    // up its serial too.
    S().listeners.resize(static_cast<size_t>(serial));
  }
  Spawn([sc, serial, listener = std::move(listener)] {
    if (sc.loadDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sc.loadDelayMs));
    if (!listener) return;
    if (sc.loadErrorCode != 0) {
      listener->OnError(sc.loadErrorCode, sc.loadErrorMessage);
      return;
    }
    listener->OnRewardVideoLoaded(std::make_shared<RewardVideoAd>(serial));
    if (sc.sendCached) listener->OnRewardVideoCached();
  });
}

void RewardVideoAd::SetInteractionListener(std::shared_ptr<IRewardAdInteractionListener> listener) {
  std::lock_guard<std::mutex> g(S().mu);
  auto& v = S().listeners;
  // An ad can be built from any serial or kept across a reset, so its slot may not exist yet.
  if (v.size() < static_cast<size_t>(serial_)) v.resize(static_cast<size_t>(serial_));
  v[static_cast<size_t>(serial_ - 1)] = std::move(listener);
}

bool RewardVideoAd::released() const {
  std::lock_guard<std::mutex> g(S().mu);
  return S().released.count(serial_) > 0;
}

void RewardVideoAd::Release() {
  Record("release:" + std::to_string(serial_));
  std::lock_guard<std::mutex> g(S().mu);
  S().released.insert(serial_);
}

void RewardVideoAd::Show() {
  Record("show:" + std::to_string(serial_));
  std::shared_ptr<IRewardAdInteractionListener> l;
  {
    std::lock_guard<std::mutex> g(S().mu);
    // Release is looked up once, before playing starts; a play already handed to a worker runs its
    // list to the end.
    if (S().released.count(serial_)) return;
    if (S().listeners.size() >= static_cast<size_t>(serial_)) l = S().listeners[static_cast<size_t>(serial_ - 1)];
  }
  if (!l) return;
  AdScript sc = RewardVideoService::script();
  // The worker holds its own reference to the listener, which stays alive even if the slot is
  // replaced or reset. The default script gives OnAdShow, OnVideoComplete, OnRewardVerify(true,
  // 10, "gold"), then OnAdClose.
  Spawn([sc, l] {
    for (PlayEvent e : sc.play) {
      switch (e) {
        case PlayEvent::Show:
          l->OnAdShow();
          break;
        case PlayEvent::VideoBarClick:
          l->OnAdVideoBarClick();
          break;
        case PlayEvent::VideoComplete:
          l->OnVideoComplete();
          break;
        case PlayEvent::RewardVerify:
          l->OnRewardVerify(sc.rewardVerify, sc.rewardAmount, sc.rewardName);
          break;
        case PlayEvent::VideoError:
          l->OnVideoError();
          break;
        case PlayEvent::Close:
          l->OnAdClose();
          break;
        case PlayEvent::ExpressShow:
          l->OnExpressAdShow();
          break;
        case PlayEvent::ExpressClose:
          l->OnExpressAdClose();
          break;
      }
    }
  });
}

}  // namespace engine::ads
