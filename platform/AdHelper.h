#pragma once
// Rewarded videos for the scripts: initialise the advertising service once, then load and play one
// ad per request and learn whether the reward was granted. Every callback runs on the main thread.
#include <functional>
#include <memory>
#include <string>

#include "engine/ads/RewardVideoService.h"
#include "platform/RewardAdLoadListener.h"
#include "platform/RewardAdPlayListener.h"

namespace emberlyn {

class AdHelper {
 public:
  using InitResult = std::function<void(bool success, const std::string& message)>;
  using RewardResult = std::function<void(bool granted, const std::string& text)>;

  // Result text of a request made before the service was initialised.
  static constexpr const char* NotInitialisedText = "ad service not initialised";
  // Result text of a video that failed while playing.
  static constexpr const char* VideoErrorText = "video error";

  static void InitSDK(const std::string& appId, const std::string& appName, bool debug, InitResult callback);
  static void LoadAndPlayRewardAd(const std::string& slotId, const std::string& userId, int orientation,
                                  RewardResult resultAction);

  // Inspection (tests).
  static bool initialised() { return _adNative != nullptr; }
  static bool hasPendingResult() { return static_cast<bool>(_onRewardAdResult); }
  static std::shared_ptr<engine::ads::RewardVideoAd> loadedAd() { return _rewardAd; }

 private:
  static void OnInitResult(bool success, const std::string& message);
  static void OnRewardVerify(bool verify, int amount, const std::string& name);
  static void OnAdClose();
  static void OnVideoComplete();
  static void OnVideoError();
  static void OnRewardAdLoaded(std::shared_ptr<engine::ads::RewardVideoAd> ad);
  static void OnRewardAdLoadError(int code, const std::string& message);
  // Calls the pending result callback once and clears it.
  static void Report(bool granted, const std::string& text);
  static void ResetState();

  static inline std::shared_ptr<engine::ads::AdLoader> _adNative;
  static inline std::shared_ptr<RewardAdPlayListener> _interactionListener;
  static inline std::shared_ptr<RewardAdLoadListener> _loadListener;
  static inline RewardResult _onRewardAdResult;
  static inline std::shared_ptr<engine::ads::RewardVideoAd> _rewardAd;
  static inline bool _autoPlayRv = false;
  static inline InitResult _onInitResultAction;
};

}  // namespace emberlyn
