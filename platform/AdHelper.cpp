#include "platform/AdHelper.h"

#include <mutex>

#include "engine/core/Engine.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "platform/MainThread.h"

namespace emberlyn {

namespace {
const char* BoolText(bool b) { return b ? "True" : "False"; }
}  // namespace

// Drops the pending callbacks without calling them; requests are refused again until InitSDK has
// succeeded anew.
void AdHelper::ResetState() {
  _adNative.reset();
  _interactionListener.reset();
  _loadListener.reset();
  _onRewardAdResult = nullptr;
  _rewardAd.reset();
  _autoPlayRv = false;
  _onInitResultAction = nullptr;
}

void AdHelper::InitSDK(const std::string& appId, const std::string& appName, bool debug, InitResult callback) {
  static std::once_flag hook;
  std::call_once(
      hook, [] { engine::Engine::OnReset(engine::Engine::ResetOrder::Platform, "AdHelper", &AdHelper::ResetState); });
  _onInitResultAction = std::move(callback);
  // The service answers on its own thread; the handler runs on the main thread.
  engine::ads::RewardVideoService::Init(appId, appName, debug, [](bool success, const std::string& message) {
    RunOnMainThread([success, message] { OnInitResult(success, message); });
  });
  _interactionListener = std::make_shared<RewardAdPlayListener>();
  _interactionListener->OnVideoCompleteAction = &AdHelper::OnVideoComplete;
  _interactionListener->OnAdCloseAction = &AdHelper::OnAdClose;
  _interactionListener->OnRewardVerifyAction = &AdHelper::OnRewardVerify;
  // A video that fails while playing ends the request instead of leaving the scripts waiting.
  _interactionListener->OnVideoErrorAction = &AdHelper::OnVideoError;
  _loadListener = std::make_shared<RewardAdLoadListener>();
  _loadListener->OnErrorAction = &AdHelper::OnRewardAdLoadError;
  _loadListener->OnAdLoaded = &AdHelper::OnRewardAdLoaded;
}

void AdHelper::OnInitResult(bool success, const std::string& message) {
  engine::Debug::Log(std::string("初始化结果:") + BoolText(success));
  if (success) {
    // The loader exists only after a success, which is what initialised() tests.
    _adNative = engine::ads::RewardVideoService::CreateAdLoader();
    engine::ads::RewardVideoService::RequestPermissions();
  }
  engine::SafeInvoke(_onInitResultAction, success, message);
}

void AdHelper::LoadAndPlayRewardAd(const std::string& slotId, const std::string& userId, int orientation,
                                   RewardResult resultAction) {
  // The loader and the listener are set at different moments, the listener in InitSDK and the
  // loader in OnInitResult, so both are tested.
  if (!_adNative || !_loadListener) {
    // No loader to load with: answer at once (on the next drain, like every other result).
    engine::Debug::LogError(std::string("AdHelper.LoadAndPlayRewardAd: ") + NotInitialisedText);
    // The callback travels inside the queued action and not through _onRewardAdResult, so a result
    // already pending there is left alone.
    RunOnMainThread([cb = std::move(resultAction)] { engine::SafeInvoke(cb, false, std::string(NotInitialisedText)); });
    return;
  }
  _onRewardAdResult = std::move(resultAction);
  _autoPlayRv = true;
  // An ad left from an earlier request is released before the new load starts.
  if (_rewardAd) {
    _rewardAd->Release();
    _rewardAd.reset();
  }
  engine::ads::AdSlot slot;
  slot.codeId = slotId;
  slot.supportDeepLink = true;
  slot.imageWidth = 1080;
  slot.imageHeight = 1920;
  slot.userId = userId;
  slot.orientation = orientation;
  _adNative->LoadRewardVideo(slot, _loadListener);
}

void AdHelper::OnRewardAdLoaded(std::shared_ptr<engine::ads::RewardVideoAd> ad) {
  if (!ad) return;
  _rewardAd = std::move(ad);
  _rewardAd->SetInteractionListener(_interactionListener);
  // The flag is set by each request and cleared after showing, so one request shows one ad.
  if (_autoPlayRv) {
    _rewardAd->Show();
    _autoPlayRv = false;
  }
}

void AdHelper::Report(bool granted, const std::string& text) {
  // The callback is taken out and the field cleared before the call, so a callback that starts
  // another request can store its own without it being wiped afterwards.
  RewardResult cb = std::move(_onRewardAdResult);
  _onRewardAdResult = nullptr;
  engine::SafeInvoke(cb, granted, text);
}

void AdHelper::OnRewardAdLoadError(int, const std::string& message) {
  // The ad is dropped before reporting, so the callback already sees loadedAd() as null.
  _rewardAd.reset();
  Report(false, message);
}

void AdHelper::OnRewardVerify(bool verify, int amount, const std::string& name) {
  engine::Debug::Log(std::string("OnRewardVerify:") + BoolText(verify) + ",arg2:" + std::to_string(amount) +
                     ",arg3:" + name);
  Report(verify, name);
}

void AdHelper::OnAdClose() {
  engine::Debug::Log("OnAdClose");
  _rewardAd.reset();
}

void AdHelper::OnVideoComplete() { engine::Debug::Log("OnVideoComplete"); }

void AdHelper::OnVideoError() {
  engine::Debug::LogWarning("OnVideoError");
  _rewardAd.reset();
  Report(false, VideoErrorText);
}

}  // namespace emberlyn
