#include "platform/SDKWrapper.h"

#include "app/AppBehaviour.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "platform/DeviceUtils.h"

namespace emberlyn::SDK {

std::shared_ptr<SDKWrapper> SDKWrapper::_instance;

SDKWrapper::SDKWrapper() : sdkInterface(std::make_unique<SDKInterfaceAndroid>()) {}

const std::shared_ptr<SDKWrapper>& SDKWrapper::Instance() {
  if (!_instance) {
    // When the constructor throws, this assignment does not happen and the release hooks are not
    // set.
    _instance = std::make_shared<SDKWrapper>();
    ReleasePlatformHandlesAtQuit();
  }
  return _instance;
}

void SDKWrapper::ReleaseInstance() {
  if (!_instance) return;
  // Scripts may still share the wrapper, so resetting the pointer alone might not free the Java
  // object; it is released explicitly first. The cast is needed because Release belongs to the
  // Android class, not to SDKInterface.
  if (auto* a = dynamic_cast<SDKInterfaceAndroid*>(_instance->sdkInterface.get())) a->Release();
  _instance.reset();
}

void SDKWrapper::OpenURL(const std::string& url) { engine::Application::OpenURL(url); }

namespace {
void NotImplemented(const char* op) { engine::Debug::LogError(std::string("NotImplementedException -> ") + op); }
}  // namespace

void SDKWrapper::JoinVoiceChannel(const std::string&, const std::string&, const std::string&) {
  NotImplemented("JoinVoiceChannel");
}
void SDKWrapper::LeaveVoiceChannel() { NotImplemented("LeaveVoiceChannel"); }
bool SDKWrapper::IsEnableVoiceLocalAudio() {
  NotImplemented("IsEnableVoiceLocalAudio");
  return false;
}
void SDKWrapper::SetEnableVoiceLocalAudio(bool) { NotImplemented("SetEnableVoiceLocalAudio"); }
bool SDKWrapper::IsEnableVoiceRemoteAudio() {
  NotImplemented("IsEnableVoiceRemoteAudio");
  return false;
}
void SDKWrapper::SetEnableVoiceRemoteAudio(bool) { NotImplemented("SetEnableVoiceRemoteAudio"); }

int SDKWrapper::GetBatteryAndNetState() {
  float t = engine::Time::realtimeSinceStartup();
  // Time 0 means "never asked". After a read at 3.0 s, a call at 12.0 s returns the stored value
  // (9 is not above 10) and one at 13.5 s asks again. A failed read is stored as 0 for the same
  // span.
  if (PreGetBetteryAndNetStateTime == 0 || t - PreGetBetteryAndNetStateTime > 10) {
    batteryAndNetState = sdkInterface->GetBatteryAndNetState();
    PreGetBetteryAndNetStateTime = t;
  }
  return batteryAndNetState;
}

void SDKWrapper::SubmitExtraData(int submitType, const std::optional<std::vector<std::string>>& overridesData) {
  extraDataMap.clear();
  if (!overridesData) {
    engine::Debug::LogException("SubmitExtraData: overridesData is missing");
    return;
  }
  const auto& a = *overridesData;
  // An empty or odd-sized list adds no pairs, but the type is still submitted.
  if (!a.empty() && a.size() % 2 == 0) {
    for (size_t i = 0; i < a.size(); i += 2) {
      bool found = false;
      // A repeated key keeps its first position and takes the last value: level, 5, level, 6 with
      // submitType 2 gives "level:6,type:2".
      for (auto& kv : extraDataMap)
        if (kv.first == a[i]) {
          kv.second = a[i + 1];
          found = true;
          break;
        }
      if (!found) extraDataMap.emplace_back(a[i], a[i + 1]);
    }
  }
  std::string text;
  for (const auto& [k, v] : extraDataMap) text += k + ":" + v + ",";
  text += "type:" + std::to_string(submitType);
  sdkInterface->SubmitExtraData(text);
}

void SdkUtils::SetSdkCallbackHandler(SdkHandler handler) {
  SDKCallBack::Instance()->OnSdkCallback = std::move(handler);
}
void SdkUtils::SetPasteboardHandler(OnPasteboardCallbackEvent handler) {
  SDKCallBack::Instance()->OnPasteboardCallback = std::move(handler);
}
void SdkUtils::InitSdkSystem() {
  SDKWrapper::Instance();
  SDKCallBack::Instance();
}

void ReleasePlatformHandles() {
  SDKWrapper::ReleaseInstance();
  ClipBoardUtils::Release();
  EmulatorUtils::Release();
}

void ReleasePlatformHandlesAtQuit() {
  static bool resetHooked = false;
  if (!resetHooked) {
    resetHooked = true;
    engine::Engine::OnReset(engine::Engine::ResetOrder::Platform, "SDKWrapper", [] { ReleasePlatformHandles(); });
  }
  static engine::Handle<AppBehaviour> hookedOn;
  AppBehaviour* app = AppBehaviour::Instance();
  if (!app || hookedOn.get() == app) return;
  hookedOn = app;
  AppBehaviour::AddQuitAppListener(Action([] { ReleasePlatformHandles(); }));
}

}  // namespace emberlyn::SDK
