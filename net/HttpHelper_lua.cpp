// Scripts see HttpHelper (all but PostToUrl) and NetUtils. A failed request gives nil.
#include "binder/Binder.h"
#include "net/HttpHelper.h"
#include "net/NetClientBindings.h"
#include "net/NetUtils.h"

namespace emberlyn {

void RegisterHttpHelperBindings(lua::Binder& b) {
  b.Module("HttpHelper")
      .StaticFunction("PostDataToUrl", &HttpHelper::PostDataToUrl)
      .StaticFunction("PostJsonToUrl", &HttpHelper::PostJsonToUrl)
      .StaticFunction("GetFromUrl", &HttpHelper::GetFromUrl)
      .StaticFunction("PostAsync", [](const std::string& url, const std::string& data, const std::string& contentType,
                                      lua::LuaFunction callback) {
        HttpHelper::HttpRequestCallback cb;
        if (callback.valid()) cb = [callback](bool ok, const std::string& text) { callback.Call(ok, text); };
        HttpHelper::PostAsync(url, data, contentType, cb);
      });
  b.Module("NetUtils")
      .StaticFunction("GetCurIp", &NetUtils::GetCurIp)
      .StaticFunction("GetCurNetReachability", &NetUtils::GetCurNetReachability);
}

}  // namespace emberlyn
