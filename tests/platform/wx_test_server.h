#pragma once
// A loopback HTTPS stand-in for WeChat's two endpoints, over the web tests' server and test CA:
//   GET  /sns/oauth2/access_token  JSON with an access token for the right app id and secret
//   POST /pay/unifiedorder         checks the request's MD5 signature with the merchant key and
//                                  answers the XML of success (prepay_id, signed) or of failure
#include <mutex>
#include <string>

#include "platform/WxXml.h"
#include "tests/engine/test_web_server.h"

namespace platformtest {

// Turns + into a blank and %XX into one byte: "c0de%26x%3D1" gives "c0de&x=1". A % with fewer than
// two characters after it is copied as it stands.
inline std::string UrlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Gives the decoded value of the first parameter with that name. No query, no such name and an
// empty value all give an empty text, so a caller cannot tell them apart.
inline std::string QueryValue(const std::string& target, const std::string& name) {
  auto q = target.find('?');
  if (q == std::string::npos) return {};
  std::string rest = target.substr(q + 1);
  size_t pos = 0;
  // pos may equal the length, as after the last & of "a=1&". The pair is then empty and the loop
  // ends at the break.
  while (pos <= rest.size()) {
    size_t amp = rest.find('&', pos);
    std::string pair = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    // The raw text is split first and decoded last, so an encoded & or = stays part of its value.
    if (eq != std::string::npos && pair.substr(0, eq) == name) return UrlDecode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return {};
}

struct WxFakeOptions {
  std::string appId = "wx-app-0001";
  std::string appSecret = "wx-secret-8f14e45fceea167a";
  std::string merchantKey = "mch-key-c9f0f895fb98ab9159f51fd0297e236d";
  std::string accessToken = "ACCESS-TOKEN-45c48cce2e2d7fbd";
  enum class Order { Success, Fail, ResultFail, BadSignature, NoPrepayId } order = Order::Success;
  std::string failMessage = "busy";  // return_msg of a FAIL reply
};

class WxFakeServer {
 public:
  WxFakeServer(WxFakeOptions o, const std::string& cert, const std::string& key)
      : o_(std::move(o)),
        server_([this](const emberlyn::testing::HttpTestRequest& r) { return Handle(r); }, cert, key) {}

  std::string base() const { return "https://127.0.0.1:" + std::to_string(server_.port()); }
  emberlyn::testing::TestHttpServer& server() { return server_; }
  // What the last unified-order request held, and whether its signature verified.
  emberlyn::wxxml::Fields lastOrder() {
    std::lock_guard<std::mutex> g(mu_);
    return lastOrder_;
  }
  bool lastOrderSigned() {
    std::lock_guard<std::mutex> g(mu_);
    return lastSigned_;
  }
  std::string lastCode() {
    std::lock_guard<std::mutex> g(mu_);
    return lastCode_;
  }

 private:
  emberlyn::testing::HttpTestResponse Handle(const emberlyn::testing::HttpTestRequest& r) {
    emberlyn::testing::HttpTestResponse resp;
    if (r.method == "GET" && r.target.rfind("/sns/oauth2/access_token?", 0) == 0) {
      {
        std::lock_guard<std::mutex> g(mu_);
        lastCode_ = QueryValue(r.target, "code");
      }
      resp.headers = {{"Content-Type", "application/json"}};
      if (QueryValue(r.target, "appid") != o_.appId || QueryValue(r.target, "secret") != o_.appSecret ||
          QueryValue(r.target, "grant_type") != "authorization_code") {
        resp.body = R"({"errcode":40125,"errmsg":"invalid appsecret"})";
      } else {
        resp.body = R"({"access_token":")" + o_.accessToken +
                    R"(","expires_in":7200,"refresh_token":"REFRESH-1","openid":"OPENID-1","scope":"snsapi_userinfo"})";
      }
      return resp;
    }
    if (r.method == "POST" && r.target == "/pay/unifiedorder") {
      resp.headers = {{"Content-Type", "text/xml"}};
      auto fields = emberlyn::wxxml::Parse(r.body);
      bool signedOk =
          fields && emberlyn::wxxml::Find(*fields, "sign") == emberlyn::wxxml::SignMd5(*fields, o_.merchantKey);
      {
        std::lock_guard<std::mutex> g(mu_);
        lastOrder_ = fields.value_or(emberlyn::wxxml::Fields{});
        lastSigned_ = signedOk;
      }
      using O = WxFakeOptions::Order;
      if (!signedOk || o_.order == O::Fail) {
        resp.body =
            emberlyn::wxxml::Write({{"return_code", "FAIL"}, {"return_msg", signedOk ? o_.failMessage : "签名错误"}});
        return resp;
      }
      emberlyn::wxxml::Fields reply = {
          {"return_code", "SUCCESS"},  {"return_msg", "OK"},
          {"appid", o_.appId},         {"mch_id", emberlyn::wxxml::Find(*fields, "mch_id").value_or("")},
          {"nonce_str", "srvnonce42"}, {"result_code", o_.order == O::ResultFail ? "FAIL" : "SUCCESS"},
          {"trade_type", "APP"}};
      if (o_.order == O::ResultFail) reply.emplace_back("err_code_des", "order paid");
      if (o_.order != O::NoPrepayId && o_.order != O::ResultFail) reply.emplace_back("prepay_id", "wx2026prepay0001");
      std::string sign = emberlyn::wxxml::SignMd5(reply, o_.merchantKey);
      if (o_.order == O::BadSignature) sign[0] = sign[0] == 'A' ? 'B' : 'A';
      reply.emplace_back("sign", sign);
      // Replies come with CDATA sections, as the real service sends them.
      std::string body = "<xml>";
      for (const auto& [k, v] : reply) body += "<" + k + "><![CDATA[" + v + "]]></" + k + ">\n";
      resp.body = body + "</xml>";
      return resp;
    }
    resp.status = 404;
    resp.reason = "Not Found";
    return resp;
  }

  WxFakeOptions o_;
  // Guards lastOrder_, lastSigned_ and lastCode_. o_ is not changed after construction and is read
  // without it.
  std::mutex mu_;
  emberlyn::wxxml::Fields lastOrder_;
  bool lastSigned_ = false;
  std::string lastCode_;
  // Declared last, so it is built after the members that Handle uses and destroyed before them.
  emberlyn::testing::TestHttpServer server_;
};

}  // namespace platformtest
