// Scripts see AdHelper's two calls; their callbacks run on the main thread.
#include "binder/Binder.h"
#include "platform/AdHelper.h"
#include "platform/SaveAdBindings.h"

namespace emberlyn {

void RegisterAdHelperBindings(lua::Binder& b) {
  b.Module("AdHelper")
      .About(
          "Rewarded video ads: initialise the advertising service once, then load and play one ad per request and "
          "learn whether the reward was granted. Callbacks run on the main thread.")
      .StaticFunction("InitSDK", &AdHelper::InitSDK)
      .Doc(
          "Initialises the advertising service and later calls `callback(success, message)`; call it once before "
          "asking for ads.",
          {"appId", "appName", "debug", "callback"})
      .StaticFunction("LoadAndPlayRewardAd", &AdHelper::LoadAndPlayRewardAd)
      .Doc(
          "Loads a rewarded video for the ad slot and plays it as soon as it has loaded; `callback(granted, text)` "
          "gets the outcome of the reward check and the reward's name when the ad service verifies the reward, or "
          "false and a message when loading or playing fails (\"ad service not initialised\" before `InitSDK` "
          "succeeded). Closing the ad early gives no answer.",
          {"slotId", "userId", "orientation", "callback"});
}

}  // namespace emberlyn
