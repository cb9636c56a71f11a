// Scripts see the clipboard copy, the device id and the Android version text.
#include "binder/Binder.h"
#include "platform/DeviceUtils.h"
#include "platform/PlatformBindings.h"

namespace emberlyn {

void RegisterDeviceUtilsBindings(lua::Binder& b) {
  b.Module("ClipBoardUtils")
      .About("The device clipboard.")
      .StaticFunction("CopyTextToClipboard", &ClipBoardUtils::CopyTextToClipboard)
      .Doc("Copies the text to the clipboard; a failure is logged.", {"text"});
  b.Module("DeviceIdUtils")
      .About("The device's identifier.")
      .StaticFunction("GetDeviceId", &DeviceIdUtils::GetDeviceId)
      .Doc("The device's id as text, or \"\" when it cannot be read.");
  b.Module("DeviceVersionUtils")
      .About("The device's system version.")
      .StaticFunction("GetAndoridVersionString", &DeviceVersionUtils::GetAndoridVersionString)
      .Doc("The Android version as text, or \"\" when it cannot be read.");
}

}  // namespace emberlyn
