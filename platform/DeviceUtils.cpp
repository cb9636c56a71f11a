#include "platform/DeviceUtils.h"

#include "engine/core/Log.h"
#include "engine/phone/AndroidLayer.h"
#include "platform/SDKWrapper.h"

namespace emberlyn {

using engine::phone::JavaException;

engine::phone::JObject ClipBoardUtils::_curActivity;
// Empty until the first IsEmulator call and again after Release.
std::optional<engine::phone::JClass> EmulatorUtils::_jc;

namespace {
void LayerError(const char* op, const JavaException& e) { engine::Debug::LogError(std::string(op) + ": " + e.what()); }
}  // namespace

std::string MaskForLog(const std::string& text) {
  // Nine characters such as "abcdefghi" give "****fghi"; showing four of eight or fewer would
  // reveal half the text or more.
  if (text.size() <= 8) return "****";
  return "****" + text.substr(text.size() - 4);
}

void ClipBoardUtils::Init() {
  if (_curActivity) return;
  _curActivity = engine::phone::CurrentActivity();
  SDK::ReleasePlatformHandlesAtQuit();
}

void ClipBoardUtils::CopyTextToClipboard(const std::string& text) {
  try {
    // Inside the try, so a failure to fetch the activity is logged like a failed copy.
    Init();
    _curActivity.Call<void>("CopyTextToClipboard", text);
  } catch (const JavaException& e) {
    LayerError("ClipBoardUtils.CopyTextToClipboard", e);
  }
}

void ClipBoardUtils::Release() { _curActivity.Dispose(); }

std::string DeviceIdUtils::GetDeviceId() {
  try {
    std::string id =
        engine::phone::JClass(engine::phone::kDeviceIdHelperClass).CallStatic<std::string>("getUniquePsuedoID");
    engine::Debug::Log("android DeviceId:" + MaskForLog(id));
    return id;
  } catch (const JavaException& e) {
    LayerError("DeviceIdUtils.GetDeviceId", e);
    return {};
  }
}

std::string DeviceVersionUtils::GetAndoridVersionString() {
  try {
    return engine::phone::JClass(engine::phone::kAndroidUtilsClass).CallStatic<std::string>("GetAndroidVersionString");
  } catch (const JavaException& e) {
    LayerError("DeviceVersionUtils.GetAndoridVersionString", e);
    return {};
  }
}

bool EmulatorUtils::IsEmulator() {
  try {
    if (!_jc) {
      // If construction throws, _jc stays empty and the next call tries again.
      _jc.emplace(engine::phone::kEmulatorUtilsClass);
      SDK::ReleasePlatformHandlesAtQuit();
    }
    return _jc->CallStatic<bool>("IsEmulator");
  } catch (const JavaException& e) {
    LayerError("EmulatorUtils.IsEmulator", e);
    // False therefore means either a real device or a failed check.
    return false;
  }
}

void EmulatorUtils::Release() { _jc.reset(); }

}  // namespace emberlyn
