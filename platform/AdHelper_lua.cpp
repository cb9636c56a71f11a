// Scripts see AdHelper's two calls; their callbacks run on the main thread.
#include "binder/Binder.h"
#include "platform/AdHelper.h"
#include "platform/SaveAdBindings.h"

namespace emberlyn {

void RegisterAdHelperBindings(lua::Binder& b) {
  b.Module("AdHelper")
      .StaticFunction("InitSDK", &AdHelper::InitSDK)
      .StaticFunction("LoadAndPlayRewardAd", &AdHelper::LoadAndPlayRewardAd);
}

}  // namespace emberlyn
