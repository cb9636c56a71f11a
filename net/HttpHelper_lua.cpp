// Scripts see HttpHelper (all but PostToUrl) and NetUtils. A failed request gives nil.
#include "binder/Binder.h"
#include "net/HttpHelper.h"
#include "net/NetClientBindings.h"
#include "net/NetUtils.h"
#include "net/ScriptHosts.h"

namespace emberlyn {

void RegisterHttpHelperBindings(lua::Binder& b) {
  // Scripts reach only the allowed hosts; the framework's own requests (updater, payments) are not theirs.
  b.Module("HttpHelper")
      .StaticFunction("PostDataToUrl",
                      [](const std::string& url, const std::string& data) {
                        ScriptHosts::RequireUrl(url);
                        return HttpHelper::PostDataToUrl(url, data);
                      })
      .StaticFunction("PostJsonToUrl",
                      [](const std::string& url, const std::string& data) {
                        ScriptHosts::RequireUrl(url);
                        return HttpHelper::PostJsonToUrl(url, data);
                      })
      .StaticFunction("GetFromUrl",
                      [](const std::string& url) {
                        ScriptHosts::RequireUrl(url);
                        return HttpHelper::GetFromUrl(url);
                      })
      .StaticFunction("PostAsync", [](const std::string& url, const std::string& data, const std::string& contentType,
                                      lua::LuaFunction callback) {
        ScriptHosts::RequireUrl(url);
        HttpHelper::HttpRequestCallback cb;
        if (callback.valid()) cb = [callback](bool ok, const std::string& text) { callback.Call(ok, text); };
        HttpHelper::PostAsync(url, data, contentType, cb);
      });
  b.Module("NetUtils")
      .StaticFunction("GetCurIp", &NetUtils::GetCurIp)
      .StaticFunction("GetCurNetReachability", &NetUtils::GetCurNetReachability);
}

}  // namespace emberlyn
