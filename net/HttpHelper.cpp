/*
 * Sends HTTP requests in two ways. The GET and POST calls fill in fetch options and share Perform,
 * which blocks, sets the limits and turns a failure into a warning and nullopt. PostAsync puts a
 * shared record in a static list, starts the request and returns. Its completion handler takes the
 * record off the list and passes the outcome to the callback.
 */
#include "net/HttpHelper.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/AppBehaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "engine/text/TextUtils.h"

namespace emberlyn {

namespace {

std::string Trim(std::string_view s) { return std::string(engine::TrimAscii(s)); }

// Requests in flight are held here until their outcome is handed over (main thread only).
std::vector<std::shared_ptr<HttpHelper::RequestParam>>& InFlight() {
  static std::vector<std::shared_ptr<HttpHelper::RequestParam>> v;
  static std::once_flag hook;
  // The hook is registered once, on first use. Clearing the list drops the records, so a
  // completion that arrives after a reset finds its weak pointer expired and calls nothing.
  std::call_once(
      hook, [] { engine::Engine::OnReset(engine::Engine::ResetOrder::Net, "HttpHelper", [] { InFlight().clear(); }); });
  return v;
}

std::optional<std::string> Perform(engine::FetchOptions o) {
  o.keepAlive = false;
  o.timeoutMs = HttpHelper::TimeoutMs;
  o.limits.maxBodyBytes = HttpHelper::MaxReplyBytes;
  engine::FetchResult r = engine::Fetch(o);
  if (!r.ok) {
    engine::Debug::LogWarning(r.error);
    return std::nullopt;
  }
  return Trim(r.body);
}

}  // namespace

std::optional<std::string> HttpHelper::PostToUrl(const std::string& urlStr, const std::string& postData,
                                                 const std::string& contentType) {
  engine::FetchOptions o;
  o.method = "POST";
  o.url = urlStr;
  o.body = postData;
  o.headers = {{"Content-Type", contentType}};
  return Perform(o);
}

std::optional<std::string> HttpHelper::PostDataToUrl(const std::string& urlStr, const std::string& postData) {
  return PostToUrl(urlStr, postData, "application/x-www-form-urlencoded");
}

std::optional<std::string> HttpHelper::PostJsonToUrl(const std::string& urlStr, const std::string& postData) {
  return PostToUrl(urlStr, postData, "application/json");
}

std::optional<std::string> HttpHelper::GetFromUrl(const std::string& urlStr) {
  engine::FetchOptions o;
  o.url = urlStr;
  o.http10 = engine::AsciiStartsWithIgnoreCase(urlStr, "https");
  return Perform(o);
}

void HttpHelper::PostAsync(const std::string& url, const std::string& data, const std::string& contentType,
                           HttpRequestCallback callback) {
  if (!engine::AsciiStartsWithIgnoreCase(url, "http://") && !engine::AsciiStartsWithIgnoreCase(url, "https://")) {
    throw std::invalid_argument("Invalid URI: " + url);
  }
  auto param = std::make_shared<RequestParam>();
  param->PostData = data;
  param->Callback = std::move(callback);
  param->Request = engine::WebRequest::Post(url, std::vector<std::uint8_t>(data.begin(), data.end()), contentType);
  param->Request->SetTimeoutMs(TimeoutMs);
  engine::WebLimits limits;
  limits.maxBodyBytes = MaxReplyBytes;
  param->Request->SetLimits(limits);
  // The record owns the request, so a handler holding the record strongly would make the two keep
  // each other alive.
  std::weak_ptr<RequestParam> weak = param;
  param->Request->OnCompleted([weak](engine::WebRequest& r) {
    auto p = weak.lock();
    if (!p) return;
    bool ok = r.error().empty();
    // An empty error means success. The text is passed on untrimmed, unlike the reply from
    // Perform.
    std::string text = ok ? r.text() : r.error();
    auto cb = p->Callback;
    auto& v = InFlight();
    // Removed before the callback runs, so PendingCount no longer counts this request there. The
    // local p keeps the record alive until the handler ends.
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
    if (!cb) return;
    // Captures copies, because a queued action may run after the record is gone.
    auto deliver = [cb, ok, text] { engine::SafeInvoke(cb, ok, text); };
    // Through the action queue like every result from another thread; without the application
    // object we are on the main thread already.
    if (AppBehaviour::Instance()) {
      AppBehaviour::QueueAction(deliver);
    } else {
      deliver();
    }
  });
  // The list holds the only lasting reference to the record; without it the handler's lock would
  // fail once this function returned.
  InFlight().push_back(param);
  param->Request->SendWebRequest();
}

std::size_t HttpHelper::PendingCount() { return InFlight().size(); }

}  // namespace emberlyn
