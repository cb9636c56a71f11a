#pragma once
// The rewarded-video advertising service, as a scriptable fake.
//
// Like the phone SDK it stands for, it answers on threads of its own: the initialisation result on
// one thread, each load on a worker, and a shown ad plays its notifications on a worker in order.
// Tests (and the player) script the answers with SetScript and read the calls made in calls().
// Engine::Reset waits for the running workers and puts the script back to its defaults.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::ads {

struct AdSlot {
  std::string codeId;
  bool supportDeepLink = false;
  int imageWidth = 0;
  int imageHeight = 0;
  std::string userId;
  int orientation = 0;
};

class IRewardAdInteractionListener {
 public:
  virtual ~IRewardAdInteractionListener() = default;
  virtual void OnAdShow() = 0;
  virtual void OnAdVideoBarClick() = 0;
  virtual void OnAdClose() = 0;
  virtual void OnVideoComplete() = 0;
  virtual void OnVideoError() = 0;
  virtual void OnRewardVerify(bool rewardVerify, int rewardAmount, const std::string& rewardName) = 0;
  // Express (template-rendered) ads.
  virtual void OnExpressAdShow() = 0;
  virtual void OnExpressAdClose() = 0;
  virtual void OnExpressRenderSuccess(float width, float height) = 0;
  virtual void OnExpressRenderFail(int code, const std::string& message) = 0;
  virtual void OnExpressAdClicked() = 0;
  virtual void OnExpressAdRemoved() = 0;
};

// A loaded rewarded video.
class RewardVideoAd {
 public:
  explicit RewardVideoAd(int serial) : serial_(serial) {}
  void SetInteractionListener(std::shared_ptr<IRewardAdInteractionListener> listener);
  // Plays the scripted notifications on a worker thread. Nothing after Release.
  void Show();
  void Release();
  int serial() const { return serial_; }
  bool released() const;

 private:
  int serial_;
};

class ExpressRewardVideoAd {};

class IRewardVideoLoadListener {
 public:
  virtual ~IRewardVideoLoadListener() = default;
  virtual void OnError(int code, const std::string& message) = 0;
  virtual void OnRewardVideoLoaded(std::shared_ptr<RewardVideoAd> ad) = 0;
  virtual void OnRewardVideoCached() = 0;
  virtual void OnExpressRewardVideoLoaded(std::shared_ptr<ExpressRewardVideoAd> ad) = 0;
};

class AdLoader {
 public:
  void LoadRewardVideo(const AdSlot& slot, std::shared_ptr<IRewardVideoLoadListener> listener);
};

// What the fake answers. The play list runs in order when an ad is shown.
enum class PlayEvent { Show, VideoBarClick, VideoComplete, RewardVerify, VideoError, Close, ExpressShow, ExpressClose };

struct AdScript {
  bool initSucceeds = true;
  std::string initMessage = "init ok";
  int loadErrorCode = 0;  // non-zero: every load fails with it
  std::string loadErrorMessage = "no fill";
  bool sendCached = true;  // "video cached" after "loaded"
  int loadDelayMs = 0;     // before a load answers (lets two loads overlap)
  std::vector<PlayEvent> play = {PlayEvent::Show, PlayEvent::VideoComplete, PlayEvent::RewardVerify, PlayEvent::Close};
  bool rewardVerify = true;
  int rewardAmount = 10;
  std::string rewardName = "gold";
};

class RewardVideoService {
 public:
  using InitCallback = std::function<void(bool success, const std::string& message)>;
  static void Init(const std::string& appId, const std::string& appName, bool debug, InitCallback callback);
  // Null until an initialisation succeeded.
  static std::shared_ptr<AdLoader> CreateAdLoader();
  static void RequestPermissions();

  static void SetScript(AdScript script);
  static AdScript script();
  // Calls made on the service, in order: "init:<appId>", "loader", "permissions",
  // "load:<codeId>:<userId>:<width>x<height>:<orientation>[:deeplink]", "show:<serial>",
  // "release:<serial>".
  static std::vector<std::string> calls();
  // Waits for every running worker (tests; Engine::Reset does it too).
  static void Drain();
};

}  // namespace engine::ads
