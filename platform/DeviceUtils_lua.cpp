// Scripts see the clipboard copy, the device id and the Android version text.
#include "binder/Binder.h"
#include "platform/DeviceUtils.h"
#include "platform/PlatformBindings.h"

namespace emberlyn {

void RegisterDeviceUtilsBindings(lua::Binder& b) {
  b.Module("ClipBoardUtils").StaticFunction("CopyTextToClipboard", &ClipBoardUtils::CopyTextToClipboard);
  b.Module("DeviceIdUtils").StaticFunction("GetDeviceId", &DeviceIdUtils::GetDeviceId);
  b.Module("DeviceVersionUtils").StaticFunction("GetAndoridVersionString", &DeviceVersionUtils::GetAndoridVersionString);
}

}  // namespace emberlyn
