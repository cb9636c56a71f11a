#pragma once
// The receiver of the Android layer's answers: the component on the persistent scene object
// "SDKCallBack". Each message arrives on the main thread with one text argument and goes on to the
// scripts' handler as (message name, text), or to the clipboard handler.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace emberlyn::SDK {

using SdkHandler = std::function<void(std::string method, std::string msg)>;
using OnPasteboardCallbackEvent = std::function<void(std::string content)>;

class SDKCallBack : public engine::Component {
 public:
  static constexpr const char* ObjectName = "SDKCallBack";

  // The single receiver, created on its own persistent object when none is alive.
  static SDKCallBack* Instance();
  // The live receiver, or null (does not create one).
  static SDKCallBack* Live();

  SdkHandler OnSdkCallback;
  OnPasteboardCallbackEvent OnPasteboardCallback;

  // Message entry points (names as the Android layer sends them).
  void OnSDKLoginSuccess(const std::string& loginInfo);
  void OnSDKLoginFailed(const std::string& error);
  void OnSDKLogout(const std::string& result);
  void OnSDKLoginCancel(const std::string& msg);
  void OnSDKSwitchAccountSuccess(const std::string& loginInfo);
  void OnPaySuccess(const std::string& payInfo);
  void OnPayFailed(const std::string& payInfo);
  void OnPayCancel(const std::string& payInfo);
  void OnAppEvent(const std::string& evt);
  void OnPasteboardCB(const std::string& content);
  void OnDownLoadApkProgress(const std::string& content);
  void OnSendGameStep(const std::string& content);
  void AppQuit();

  // "userid:<word>,token:<word>" (any case) -> the two words; anything else -> two empty texts.
  static void ParseLoginInfo(const std::string& loginInfo, std::string& userId, std::string& token);
  // The ratio text of a progress message "done:total" ("0.50"), or false when the message is dropped.
  static bool ProgressRatioText(const std::string& content, std::string& ratio);

  void OnDestroy() override;

 private:
  void Forward(const char* method, const std::string& msg);
  static void RegisterMessages();
  static engine::Handle<SDKCallBack> mInst;
};

}  // namespace emberlyn::SDK
