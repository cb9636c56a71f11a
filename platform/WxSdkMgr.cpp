#include "platform/WxSdkMgr.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "app/LogCut.h"
#include "engine/core/Log.h"
#include "engine/core/MessageRegistry.h"
#include "app/DateUtils.h"
#include "engine/core/Random.h"
#include "net/EncryptUtils.h"
#include "net/HttpHelper.h"
#include "net/NetUtils.h"
#include "net/NetWriter.h"
#include "platform/WxXml.h"
#include "engine/text/TextUtils.h"
#include "engine/core/Engine.h"

namespace emberlyn {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Trim(std::string_view s) { return std::string(engine::TrimAscii(s)); }

std::string Query(const std::string& text) {
  std::string out;
  NetWriter::AppendUrlEncoded(out, text);
  return out;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

WxSettings FromEnvironment() {
  WxSettings s;
  s.AppId = Env("EMBERLYN_WX_APP_ID");
  s.AppSecret = Env("EMBERLYN_WX_APP_SECRET");
  s.MerchantKey = Env("EMBERLYN_WX_MERCHANT_KEY");
  // The bases keep their defaults unless the variable holds text, so an empty variable cannot
  // leave a URL without a host.
  if (auto b = Env("EMBERLYN_WX_OAUTH_BASE"); !b.empty()) s.OAuthBase = b;
  if (auto b = Env("EMBERLYN_WX_PAY_BASE"); !b.empty()) s.PayBase = b;
  return s;
}

}  // namespace

WxSettings& WxSettings::Instance() {
  // The environment is read on the first call; a variable changed later has no effect until
  // ResetForTests.
  static WxSettings s = FromEnvironment();
  return s;
}

void WxSettings::ResetForTests() { Instance() = FromEnvironment(); }

std::string WxSdkMgr::GetPrePayIdUrl() { return WxSettings::Instance().PayBase + "/pay/unifiedorder"; }

std::string WxSdkMgr::MerchantKeyFor(const std::string& payKey) {
  const auto& configured = WxSettings::Instance().MerchantKey;
  return configured.empty() ? payKey : configured;
}

std::string WxSdkMgr::GetAcessToken(const std::string& code) {
  const auto& s = WxSettings::Instance();
  if (Trim(s.AppId).empty()) throw WxError("WxSdkMgr.GetAcessToken: no WeChat app id configured");
  if (Trim(s.AppSecret).empty()) throw WxError("WxSdkMgr.GetAcessToken: no WeChat app secret configured");
  std::string url = s.OAuthBase + "/sns/oauth2/access_token?appid=" + Query(Trim(s.AppId)) +
                    "&secret=" + Query(Trim(s.AppSecret)) + "&code=" + Query(Trim(code)) +
                    "&grant_type=authorization_code";
  // The URL carries the secret and the code, so it must stay out of log lines and error texts.
  auto reply = HttpHelper::GetFromUrl(url);
  if (!reply) throw WxError("WxSdkMgr.GetAcessToken: the access-token request failed");
  return *reply;
}

std::string WxSdkMgr::PostXmlToUrl(const std::string& urlStr, const std::string& postData,
                                   const std::string& encoding) {
  // Texts are UTF-8 throughout; other encodings are not offered.
  if (!encoding.empty() && Upper(encoding) != "UTF-8" && Upper(encoding) != "UTF8") {
    engine::Debug::LogWarning("WxSdkMgr.PostXmlToUrl: unsupported encoding " + encoding);
    return {};
  }
  engine::Debug::Log("post xml:" + urlStr);
  return HttpHelper::PostToUrl(urlStr, postData, "text/xml").value_or("");
}

std::string WxSdkMgr::GetWxPayId(const std::string& payKey, const std::string& appId, const std::string& mchId,
                                 const std::string& productDesc, const std::string& selfOrderId, int price,
                                 const std::string& notifyUrl) {
  std::string key = MerchantKeyFor(payKey);
  if (key.empty()) throw WxError("WxSdkMgr.GetWxPayId: no WeChat Pay merchant key configured");
  std::string nonce = std::to_string(engine::Random::Range(10000, 1000000));
  std::string ip = NetUtils::GetCurIp();
  std::string fee = std::to_string(price);
  std::string sign = Upper(EncryptUtils::HashToMD5Hex("appid=" + appId + "&body=" + productDesc + "&mch_id=" + mchId +
                                                      "&nonce_str=" + nonce + "&notify_url=" + notifyUrl +
                                                      "&out_trade_no=" + selfOrderId + "&spbill_create_ip=" + ip +
                                                      "&total_fee=" + fee + "&trade_type=APP&key=" + key));
  std::string doc = wxxml::Write({{"appid", appId},
                                  {"mch_id", mchId},
                                  {"body", productDesc},
                                  {"nonce_str", nonce},
                                  {"out_trade_no", selfOrderId},
                                  {"total_fee", fee},
                                  {"spbill_create_ip", ip},
                                  {"notify_url", notifyUrl},
                                  {"trade_type", "APP"},
                                  {"sign", sign}});
  std::string reply = PostXmlToUrl(GetPrePayIdUrl(), doc, "UTF-8");
  if (reply.empty()) throw WxError("WxSdkMgr.GetWxPayId: no reply from the unified-order request");
  auto fields = wxxml::Parse(reply);
  if (!fields) throw WxError("WxSdkMgr.GetWxPayId: the unified-order reply is not readable XML");
  engine::Debug::Log("result:" + CutForLog(reply));  // the peer decides its length
  std::string returnCode = wxxml::Find(*fields, "return_code").value_or("");
  engine::Debug::Log(CutForLog(returnCode));
  if (returnCode != "SUCCESS") {
    engine::Debug::LogError("WxSdkMgr.GetWxPayId: unified order failed: " +
                            CutForLog(wxxml::Find(*fields, "return_msg").value_or(returnCode)));
    return {};
  }
  std::string replySign = wxxml::Find(*fields, "sign").value_or("");
  if (replySign.empty() || Upper(replySign) != wxxml::SignMd5(*fields, key)) {
    engine::Debug::LogError("WxSdkMgr.GetWxPayId: the unified-order reply's signature does not verify");
    return {};
  }
  if (wxxml::Find(*fields, "result_code").value_or("") != "SUCCESS") {
    engine::Debug::LogError(
        "WxSdkMgr.GetWxPayId: unified order refused: " +
        CutForLog(wxxml::Find(*fields, "err_code_des").value_or(wxxml::Find(*fields, "err_code").value_or(""))));
    return {};
  }
  auto prepay = wxxml::Find(*fields, "prepay_id");
  if (!prepay || prepay->empty()) {
    engine::Debug::LogError("WxSdkMgr.GetWxPayId: the unified-order reply has no prepay_id");
    return {};
  }
  return *prepay;
}

// Fetches the activity again when Init could not get one, inside the try so that a failed fetch is
// logged like a failed call. The caller gets no sign of either failure. The arguments go to the
// Java method in the order given, so they must follow its parameter list.
template <class... A>
void WxSdkMgr::CallActivity(const char* method, A&&... args) {
  try {
    if (!_curActivity) _curActivity = engine::phone::CurrentActivity();
    _curActivity.Call<void>(method, std::forward<A>(args)...);
  } catch (const engine::phone::JavaException& e) {
    engine::Debug::LogError(std::string("WxSdkMgr.") + method + ": " + e.javaClass() + ": " + e.message());
  }
}

WxSdkMgr* WxSdkMgr::Create() {
  // Registered before the object exists, so that an answer sent to it finds its handler.
  RegisterPayBridgeMessages();
  auto* go = engine::GameObject::Create(ListenerName);
  auto* mgr = go->AddComponent<WxSdkMgr>();
  mgr->Init();
  return mgr;
}

void WxSdkMgr::Init() {
  engine::Object::DontDestroyOnLoad(gameObject());
  try {
    _curActivity = engine::phone::CurrentActivity();
  } catch (const engine::phone::JavaException& e) {
    engine::Debug::LogError("WxSdkMgr.Init: no current activity: " + e.message());
  }
}

bool WxSdkMgr::InitWx(const std::string& appId) {
  if (appId.empty()) {
    engine::Debug::LogWarning("null appid for WxSdkMgr");
    return false;
  }
  _appId = appId;
  CallActivity("RegisterWx", appId, std::string(ListenerName));
  return true;
}

void WxSdkMgr::LoginWx() { CallActivity("LoginWx"); }

void WxSdkMgr::ShareUrlWx(const std::string& url, const std::string& title, const std::string& content,
                          bool toTimeLine) {
  // The url goes after the title and content here, unlike in this method's own parameters;
  // ShareScreenImageToWx takes its path first.
  CallActivity("ShareWxNet", title, content, url, toTimeLine);
}

void WxSdkMgr::ShareImageWx(const std::string& imagePath, const std::string& title, const std::string& content,
                            bool toTimeLine) {
  CallActivity("ShareScreenImageToWx", imagePath, title, content, toTimeLine);
}

// A top-level code is replaced: {"code":"abc","state":"x"} is logged as
// {"code":"***","state":"x"}. Text that is not a JSON object is logged as its size, so 12
// unreadable bytes give <12 bytes>.
std::string WxSdkMgr::MaskLoginResult(const std::string& jsonStr) {
  // The code buys an access token: keep it out of the log, whatever the text looks like.
  auto j = nlohmann::json::parse(jsonStr, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return "<" + std::to_string(jsonStr.size()) + " bytes>";
  if (j.contains("code")) j["code"] = "***";
  return j.dump();
}

void WxSdkMgr::OnWxLoginResult(const std::string& jsonStr) {
  engine::Debug::Log("OnWxLogin:" + CutForLog(MaskLoginResult(jsonStr)));
  engine::SafeInvoke(OnLoginResult, jsonStr);
}

void WxSdkMgr::OnWxShareResult(const std::string& jsonStr) {
  engine::Debug::Log("OnWxShare:" + CutForLog(jsonStr));
  engine::SafeInvoke(OnShareResult, jsonStr);
}

void WxSdkMgr::PayWx(const std::string& payKey, const std::string& appId, const std::string& mchId,
                     const std::string& prepayId) {
  std::string key = MerchantKeyFor(payKey);
  if (key.empty()) throw WxError("WxSdkMgr.PayWx: no WeChat Pay merchant key configured");
  std::string nonce = std::to_string(engine::Random::Range(10000, 1000000));
  std::string timeStamp = std::to_string(static_cast<int64_t>(DateUtils::GetUnixStampNow()));
  engine::Debug::Log("timeStr:" + timeStamp);
  std::string sign = Upper(
      EncryptUtils::HashToMD5Hex("appid=" + appId + "&noncestr=" + nonce + "&package=Sign=WXPay&partnerid=" + mchId +
                                 "&prepayid=" + prepayId + "&timestamp=" + timeStamp + "&key=" + key));
  CallActivity("PayToWx", appId, mchId, prepayId, nonce, timeStamp, sign);
}

// ---- PayManager

PayManager* PayManager::Create() {
  RegisterPayBridgeMessages();
  auto* go = engine::GameObject::Create(ListenerName);
  auto* mgr = go->AddComponent<PayManager>();
  mgr->Init();
  return mgr;
}

void PayManager::Init() {
  engine::Object::DontDestroyOnLoad(gameObject());
  try {
    _curActivity = engine::phone::CurrentActivity();
  } catch (const engine::phone::JavaException& e) {
    engine::Debug::LogError("PayManager.Init: no current activity: " + e.message());
  }
}

// Uses the activity fetched by Init, without the second attempt CallActivity makes, so Init has to
// run first; Create does that.
void PayManager::InitPay(const std::string& appId) {
  try {
    _curActivity.Call<void>("InitPayManager", appId, std::string(ListenerName));
  } catch (const engine::phone::JavaException& e) {
    engine::Debug::LogError("PayManager.InitPay: " + e.javaClass() + ": " + e.message());
  }
}

void PayManager::Pay(const std::string& selfOrderId, const std::string& productName, int price) {
  try {
    // The outcome arrives later through OnPaySuccess or OnPayFail. When the call itself throws, it
    // is logged and neither event is raised from here.
    _curActivity.Call<void>("StartWapPay", selfOrderId, productName, price, std::string("nil"));
  } catch (const engine::phone::JavaException& e) {
    engine::Debug::LogError("PayManager.Pay: " + e.javaClass() + ": " + e.message());
  }
}

void PayManager::OnPaySuccess(const std::string&) { engine::SafeInvoke(OnPaySuccessEvent); }
void PayManager::OnPayFail(const std::string&) { engine::SafeInvoke(OnPayFailEvent); }

// ---- SdkListener

SdkListener* SdkListener::Instance() {
  RegisterPayBridgeMessages();
  // An object of this name without the component is passed over and a new one is made. The object
  // can go with its scene, so ask again rather than keep the pointer.
  if (auto* go = engine::GameObject::Find("SdkListener")) {
    if (auto* l = go->GetComponent<SdkListener>()) return l;
  }
  return engine::GameObject::Create("SdkListener")->AddComponent<SdkListener>();
}

void SdkListener::OnSdkMsg(const std::string&) {}

void RegisterPayBridgeMessages() {
  // Both Create methods and SdkListener::Instance come through here, so the flag keeps the
  // registrations from repeating. The texts are the message names the phone layer sends and must
  // match them exactly.
  static std::once_flag once;
  std::call_once(once, [] {
    engine::MessageRegistry::Register<WxSdkMgr>("OnWxLoginResult", &WxSdkMgr::OnWxLoginResult);
    engine::MessageRegistry::Register<WxSdkMgr>("OnWxShareResult", &WxSdkMgr::OnWxShareResult);
    engine::MessageRegistry::Register<PayManager>("OnPaySuccess", &PayManager::OnPaySuccess);
    engine::MessageRegistry::Register<PayManager>("OnPayFail", &PayManager::OnPayFail);
    engine::MessageRegistry::Register<SdkListener>("OnSdkMsg", &SdkListener::OnSdkMsg);
  });
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Platform, "WxSettings", &WxSettings::ResetForTests);
}  // namespace

}  // namespace emberlyn
