#pragma once
// libcurl settings shared by the asynchronous requests and the synchronous fetch.
#include <curl/curl.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/web/WebRequest.h"

namespace engine::webcurl {
void GlobalInit();
// Verification on, optional CA file, allowed protocols, redirects only to http(s), and from an
// https address only to https (what a request carries is never re-sent in clear).
void ApplyCommonOptions(CURL* easy, const std::string& url, const std::string& caFile, bool allowFile);
// The protocols a redirect of a request to url may go to.
const char* RedirectProtocols(std::string_view url);
void ParseHeaderLine(std::string_view line, long* statusOut, std::string* statusLine,
                     std::vector<std::pair<std::string, std::string>>* headers);
std::string StatusError(long code, const std::string& statusLine);
std::string CurlErrorText(int code, const char* errbuf);
WebErrorKind CurlErrorKind(int code);
// Connect time-out, low-speed limit and the declared-length cap of `limits`.
void ApplyLimits(CURL* easy, const WebLimits& limits);
}  // namespace engine::webcurl
