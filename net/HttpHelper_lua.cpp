// Scripts see HttpHelper (all but PostToUrl) and NetUtils. A failed request gives nil.
#include "binder/Binder.h"
#include "net/HttpHelper.h"
#include "net/NetClientBindings.h"
#include "net/NetUtils.h"
#include "net/ScriptHosts.h"

namespace emberlyn {

// Fills two script modules. The HttpHelper entries are lambdas that check the host and then
// forward to the C++ class, while the NetUtils entries are bound directly, as they take no URL to
// check.
void RegisterHttpHelperBindings(lua::Binder& b) {
  // Scripts reach only the allowed hosts; the framework's own requests (updater, payments) are not theirs.
  b.Module("HttpHelper")
      .About(
          "Plain HTTP requests outside the game protocol, to the hosts the scripts are allowed to reach (any other "
          "host is a script error). The synchronous ones block until the reply arrives (up to 100 seconds); https "
          "always checks the certificate.")
      .StaticFunction("PostDataToUrl",
                      [](const std::string& url, const std::string& data) {
                        // The check hands back nothing to test: it refuses by raising the script
                        // error, so it has to stand before the request. A refused host therefore
                        // never shows up as the nil of a failed request.
                        ScriptHosts::RequireUrl(url);
                        return HttpHelper::PostDataToUrl(url, data);
                      })
      .Doc(
          "Posts `data` as \"application/x-www-form-urlencoded\" and returns the reply text trimmed, or nil (and a "
          "warning line) on any failure.",
          {"url", "data"})
      .StaticFunction("PostJsonToUrl",
                      [](const std::string& url, const std::string& data) {
                        ScriptHosts::RequireUrl(url);
                        // Blocks the calling script until the reply or the time-out. The text is
                        // posted as given; nothing here tests that it is JSON.
                        return HttpHelper::PostJsonToUrl(url, data);
                      })
      .Doc(
          "Posts `json` as \"application/json\" and returns the reply text trimmed, or nil (and a warning line) on any "
          "failure.",
          {"url", "json"})
      .StaticFunction("GetFromUrl",
                      [](const std::string& url) {
                        // A GET needs the check as much as a POST, since its URL can carry data in
                        // the query.
                        ScriptHosts::RequireUrl(url);
                        return HttpHelper::GetFromUrl(url);
                      })
      .Doc(
          "Sends a GET and returns the reply text trimmed of surrounding white space, or nil (and a warning line) on "
          "any failure.",
          {"url"})
      .StaticFunction("PostAsync",
                      [](const std::string& url, const std::string& data, const std::string& contentType,
                         lua::LuaFunction callback) {
                        // Two checks run at the call itself: the host here, then the http(s)
                        // scheme in HttpHelper::PostAsync, which throws. Only later failures reach
                        // the callback, as ok = false with the error text.
                        ScriptHosts::RequireUrl(url);
                        // Stays empty when the script passes no valid function; the request is
                        // still sent and its outcome dropped.
                        HttpHelper::HttpRequestCallback cb;
                        // The lambda holds its own copy of the script function, because the call
                        // comes after this binding has returned.
                        if (callback.valid())
                          cb = [callback](bool ok, const std::string& text) { callback.Call(ok, text); };
                        HttpHelper::PostAsync(url, data, contentType, cb);
                      })
      .Doc(
          "Posts `data` with the given content type without blocking, and later calls `callback(ok, text)` on the main "
          "thread with the reply text or the error message.",
          {"url", "data", "contentType", "callback"});
  b.Module("NetUtils")
      .About("The device's network address and reachability.")
      .StaticFunction("GetCurIp", &NetUtils::GetCurIp)
      .Doc("The device's address as text (the last one of its interfaces), or \"\" when it has none.")
      .StaticFunction("GetCurNetReachability", &NetUtils::GetCurNetReachability)
      .Doc("How the network is reached: 0 not at all, 1 by mobile data, 2 by a local network.");
}

}  // namespace emberlyn
