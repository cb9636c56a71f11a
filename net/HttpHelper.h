#pragma once
// Plain HTTP requests outside the game protocol. The synchronous ones block the calling thread; the
// asynchronous POST runs on the engine's web worker and calls back on the main thread through the
// application's action queue. https always verifies the certificate and host name.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class WebRequest;
}

namespace emberlyn {

class HttpHelper {
 public:
  using HttpRequestCallback = std::function<void(bool success, const std::string& text)>;

  struct RequestParam {
    std::string PostData;
    HttpRequestCallback Callback;
    std::shared_ptr<engine::WebRequest> Request;
  };

  // Time-out of every helper request (the platform's usual 100 s); tests shorten it.
  static inline long TimeoutMs = 100000;
  // Bytes of one reply; a longer one fails the request.
  static inline std::uint64_t MaxReplyBytes = std::uint64_t(64) << 20;

  // The reply text trimmed, or nullopt after one warning.
  static std::optional<std::string> PostToUrl(const std::string& urlStr, const std::string& postData,
                                              const std::string& contentType);
  static std::optional<std::string> PostDataToUrl(const std::string& urlStr, const std::string& postData);
  static std::optional<std::string> PostJsonToUrl(const std::string& urlStr, const std::string& postData);
  static std::optional<std::string> GetFromUrl(const std::string& urlStr);
  // Throws std::invalid_argument for a URL that is not http(s); every later failure goes to the callback.
  static void PostAsync(const std::string& url, const std::string& data, const std::string& contentType,
                        HttpRequestCallback callback);
  static std::size_t PendingCount();
};

}  // namespace emberlyn
