#pragma once
// Adapter for the advertising service's load listener: each notification is handed to the main
// thread and forwarded there (held by shared pointer: the hand-over keeps it alive) to its callback field, when set.
#include <functional>
#include <memory>
#include <string>

#include "engine/ads/RewardVideoService.h"

namespace emberlyn {

class RewardAdLoadListener : public engine::ads::IRewardVideoLoadListener,
                             public std::enable_shared_from_this<RewardAdLoadListener> {
 public:
  std::function<void(int code, const std::string& message)> OnErrorAction;
  std::function<void(std::shared_ptr<engine::ads::RewardVideoAd>)> OnAdLoaded;
  std::function<void()> OnAdCached;
  std::function<void(std::shared_ptr<engine::ads::ExpressRewardVideoAd>)> OnExLoaded;

  void OnError(int code, const std::string& message) override;
  void OnRewardVideoLoaded(std::shared_ptr<engine::ads::RewardVideoAd> ad) override;
  void OnRewardVideoCached() override;
  void OnExpressRewardVideoLoaded(std::shared_ptr<engine::ads::ExpressRewardVideoAd> ad) override;
};

}  // namespace emberlyn
