#pragma once
// Adapter for the advertising service's play listener: each notification is handed to the main
// thread and forwarded there (held by shared pointer: the hand-over keeps it alive) to its callback field, when set.
// The express-ad render, click and removal notifications do nothing (express ads are never requested).
#include <functional>
#include <memory>
#include <string>

#include "engine/ads/RewardVideoService.h"

namespace emberlyn {

class RewardAdPlayListener : public engine::ads::IRewardAdInteractionListener,
                             public std::enable_shared_from_this<RewardAdPlayListener> {
 public:
  std::function<void()> OnAdShowAction;
  std::function<void()> OnAdVideoBarClickAction;
  std::function<void()> OnVideoCompleteAction;
  std::function<void()> OnAdCloseAction;
  std::function<void()> OnVideoErrorAction;
  std::function<void(bool rewardVerify, int rewardAmount, const std::string& rewardName)> OnRewardVerifyAction;

  void OnAdShow() override;
  void OnAdVideoBarClick() override;
  void OnAdClose() override;
  void OnVideoComplete() override;
  void OnVideoError() override;
  void OnRewardVerify(bool rewardVerify, int rewardAmount, const std::string& rewardName) override;
  void OnExpressAdShow() override;
  void OnExpressAdClose() override;
  void OnExpressRenderSuccess(float, float) override {}
  void OnExpressRenderFail(int, const std::string&) override {}
  void OnExpressAdClicked() override {}
  void OnExpressAdRemoved() override {}
};

}  // namespace emberlyn
