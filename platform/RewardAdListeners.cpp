/*
 * Implements both ad listeners by one route: each notification names a callback field, and Forward
 * queues a call to that field on the main thread. The ordinary and express forms of show and close
 * share a field, so their receiver need not tell them apart.
 */
#include "engine/core/Invoke.h"
#include "platform/MainThread.h"
#include "platform/RewardAdLoadListener.h"
#include "platform/RewardAdPlayListener.h"

namespace emberlyn {

namespace {

// The field is read on the main thread when the notification is delivered, so a field changed in
// between is the one called.
template <class L, class F, class... A>
void Forward(L* self, F L::*field, A... args) {
  // Needs a listener already owned by a shared_ptr, since shared_from_this throws otherwise. The
  // copy keeps the listener alive until the queued call has run.
  std::shared_ptr<L> keep = self->shared_from_this();
  // Arguments are captured by value: a message passed in by reference becomes its own string,
  // which stays valid after the service's call returns.
  RunOnMainThread([keep, field, args...] { engine::SafeInvoke((*keep).*field, args...); });
}

}  // namespace

void RewardAdLoadListener::OnError(int code, const std::string& message) {
  Forward(this, &RewardAdLoadListener::OnErrorAction, code, message);
}
void RewardAdLoadListener::OnRewardVideoLoaded(std::shared_ptr<engine::ads::RewardVideoAd> ad) {
  // The queued action shares ownership of the ad, so it exists until delivery.
  Forward(this, &RewardAdLoadListener::OnAdLoaded, std::move(ad));
}
// AdHelper leaves OnAdCached unset, so this notification has no receiver there.
void RewardAdLoadListener::OnRewardVideoCached() { Forward(this, &RewardAdLoadListener::OnAdCached); }
void RewardAdLoadListener::OnExpressRewardVideoLoaded(std::shared_ptr<engine::ads::ExpressRewardVideoAd> ad) {
  Forward(this, &RewardAdLoadListener::OnExLoaded, std::move(ad));
}

void RewardAdPlayListener::OnAdShow() { Forward(this, &RewardAdPlayListener::OnAdShowAction); }
void RewardAdPlayListener::OnExpressAdShow() { Forward(this, &RewardAdPlayListener::OnAdShowAction); }
void RewardAdPlayListener::OnAdVideoBarClick() { Forward(this, &RewardAdPlayListener::OnAdVideoBarClickAction); }
void RewardAdPlayListener::OnAdClose() { Forward(this, &RewardAdPlayListener::OnAdCloseAction); }
void RewardAdPlayListener::OnExpressAdClose() { Forward(this, &RewardAdPlayListener::OnAdCloseAction); }
void RewardAdPlayListener::OnVideoComplete() { Forward(this, &RewardAdPlayListener::OnVideoCompleteAction); }
void RewardAdPlayListener::OnVideoError() { Forward(this, &RewardAdPlayListener::OnVideoErrorAction); }
void RewardAdPlayListener::OnRewardVerify(bool rewardVerify, int rewardAmount, const std::string& rewardName) {
  Forward(this, &RewardAdPlayListener::OnRewardVerifyAction, rewardVerify, rewardAmount, rewardName);
}

}  // namespace emberlyn
