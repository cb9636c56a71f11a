#include "platform/WxSdkMgr.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "net/EncryptUtils.h"
#include "net/HttpHelper.h"
#include "net/NetUtils.h"
#include "net/NetWriter.h"
#include "platform/WxXml.h"

namespace emberlyn {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Trim(const std::string& s) {
  auto sp = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(s.begin(), s.end(), sp);
  auto e = std::find_if_not(s.rbegin(), s.rend(), sp).base();
  return b < e ? std::string(b, e) : std::string();
}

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
  if (auto b = Env("EMBERLYN_WX_OAUTH_BASE"); !b.empty()) s.OAuthBase = b;
  if (auto b = Env("EMBERLYN_WX_PAY_BASE"); !b.empty()) s.PayBase = b;
  return s;
}

}  // namespace

WxSettings& WxSettings::Instance() {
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
  std::string sign = Upper(EncryptUtils::HashToMD5Hex(
      "appid=" + appId + "&body=" + productDesc + "&mch_id=" + mchId + "&nonce_str=" + nonce +
      "&notify_url=" + notifyUrl + "&out_trade_no=" + selfOrderId + "&spbill_create_ip=" + ip +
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
  engine::Debug::Log("result:" + reply);
  std::string returnCode = wxxml::Find(*fields, "return_code").value_or("");
  engine::Debug::Log(returnCode);
  if (returnCode != "SUCCESS") {
    engine::Debug::LogError("WxSdkMgr.GetWxPayId: unified order failed: " +
                            wxxml::Find(*fields, "return_msg").value_or(returnCode));
    return {};
  }
  std::string replySign = wxxml::Find(*fields, "sign").value_or("");
  if (replySign.empty() || Upper(replySign) != wxxml::SignMd5(*fields, key)) {
    engine::Debug::LogError("WxSdkMgr.GetWxPayId: the unified-order reply's signature does not verify");
    return {};
  }
  if (wxxml::Find(*fields, "result_code").value_or("") != "SUCCESS") {
    engine::Debug::LogError("WxSdkMgr.GetWxPayId: unified order refused: " +
                            wxxml::Find(*fields, "err_code_des").value_or(wxxml::Find(*fields, "err_code").value_or("")));
    return {};
  }
  auto prepay = wxxml::Find(*fields, "prepay_id");
  if (!prepay || prepay->empty()) {
    engine::Debug::LogError("WxSdkMgr.GetWxPayId: the unified-order reply has no prepay_id");
    return {};
  }
  return *prepay;
}

}  // namespace emberlyn
