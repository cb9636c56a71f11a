#pragma once
// The direct WeChat bridge: register the app, log in, share a link or an image through the phone
// layer, exchange a login code for an access token, create a WeChat Pay order and start the
// payment. A component on the persistent scene object "WxSdkMgr", which receives the phone layer's
// answers.
//
// The application secret and the merchant key are deployment settings, absent by default
// ($EMBERLYN_WX_APP_SECRET and $EMBERLYN_WX_MERCHANT_KEY at first use); the calls that need one
// fail with a clear message without it. Neither is ever logged, nor are the access-token request,
// its reply or a login code. The endpoint bases are settings too, so tests can point them at a
// loopback server; certificates are always verified.
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/Component.h"
#include "engine/phone/Java.h"

namespace emberlyn {

// A WeChat request that could not be made or answered.
class WxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WxSettings {
  std::string AppId;                                      // $EMBERLYN_WX_APP_ID
  std::string AppSecret;                                  // $EMBERLYN_WX_APP_SECRET; never logged
  std::string MerchantKey;                                // $EMBERLYN_WX_MERCHANT_KEY; never logged
  std::string OAuthBase = "https://api.weixin.qq.com";    // $EMBERLYN_WX_OAUTH_BASE
  std::string PayBase = "https://api.mch.weixin.qq.com";  // $EMBERLYN_WX_PAY_BASE
  static WxSettings& Instance();
  static void ResetForTests();  // back to the environment's values
};

class WxSdkMgr : public engine::Component {
 public:
  static constexpr const char* ListenerName = "WxSdkMgr";
  // The unified-order endpoint under WxSettings::PayBase.
  static std::string GetPrePayIdUrl();

  std::function<void(const std::string&)> OnLoginResult;
  std::function<void(const std::string&)> OnShareResult;

  // A new persistent scene object "WxSdkMgr" with the component, initialised.
  static WxSdkMgr* Create();
  void Init();
  // Registers the app with WeChat; false (and a warning) for an empty app id.
  bool InitWx(const std::string& appId);
  void LoginWx();
  void ShareUrlWx(const std::string& url, const std::string& title, const std::string& content, bool toTimeLine);
  void ShareImageWx(const std::string& imagePath, const std::string& title, const std::string& content,
                    bool toTimeLine);
  // Answers of the phone layer (messages to "WxSdkMgr").
  void OnWxLoginResult(const std::string& jsonStr);
  void OnWxShareResult(const std::string& jsonStr);

  // Exchanges a login code for an access token; returns the reply (never logged). Throws WxError
  // when the app id or secret is not configured or the request fails.
  std::string GetAcessToken(const std::string& code);
  // Creates a WeChat Pay order and returns its prepay id. The merchant key is the configured one,
  // else payKey; with neither it throws WxError, as it does when the request fails or the reply is
  // not XML. A reply that reports failure, lacks a prepay id or whose signature does not verify
  // gives an empty prepay id and an error line.
  std::string GetWxPayId(const std::string& payKey, const std::string& appId, const std::string& mchId,
                         const std::string& productDesc, const std::string& selfOrderId, int price,
                         const std::string& notifyUrl);
  // The trimmed reply, or an empty text after a warning.
  std::string PostXmlToUrl(const std::string& urlStr, const std::string& postData, const std::string& encoding);

  // Starts the payment in the WeChat app; throws WxError without a merchant key.
  void PayWx(const std::string& payKey, const std::string& appId, const std::string& mchId,
             const std::string& prepayId);

  // The merchant key GetWxPayId and PayWx sign with: the configured one, else the caller's.
  static std::string MerchantKeyFor(const std::string& payKey);
  // The login answer as logged: the "code" value masked.
  static std::string MaskLoginResult(const std::string& jsonStr);
  const std::string& appId() const { return _appId; }

 private:
  // Calls a method of the current activity; a layer failure is logged and the call dropped.
  template <class... A>
  void CallActivity(const char* method, A&&... args);

  std::string _appId;
  engine::phone::JObject _curActivity;
};

// The web-payment bridge: a component on the persistent scene object "PayManager".
class PayManager : public engine::Component {
 public:
  static constexpr const char* ListenerName = "PayManager";
  std::function<void()> OnPaySuccessEvent;
  std::function<void()> OnPayFailEvent;

  static PayManager* Create();
  void Init();
  void InitPay(const std::string& appId);
  void Pay(const std::string& selfOrderId, const std::string& productName, int price);
  // Answers of the phone layer; the text is not used.
  void OnPaySuccess(const std::string& text);
  void OnPayFail(const std::string& text);

 private:
  engine::phone::JObject _curActivity;
};

// The payment component of the other phone platform: nothing to do on this one.
class IosPaymgr : public engine::Component {};

struct PayParameter {
  std::string ItemId;
};
struct LoginParameter {
  std::string Account;
  std::string Password;
};

// A generic SDK manager; nothing implements it.
class ISdkMgr {
 public:
  virtual ~ISdkMgr() = default;
  virtual void Init() = 0;
  virtual void Pay(PayParameter payParameter) = 0;
  virtual void Login(LoginParameter loginParameter) = 0;
  virtual void ShowAds() = 0;
  virtual void ShowRank() = 0;
  virtual void ShowAchievements() = 0;
  virtual void ShareGame() = 0;
};

// A message listener on the scene object "SdkListener" (not kept across scene changes).
class SdkListener : public engine::Component {
 public:
  static SdkListener* Instance();
  void OnSdkMsg(const std::string& msg);
};

// Registers the messages of the components above (idempotent).
void RegisterPayBridgeMessages();

}  // namespace emberlyn
