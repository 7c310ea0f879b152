#pragma once

// --trace-http: one debug line of the log per finished request, for the Wi-Fi module's client
// and the downloads alike. Header-only, so that only the libraries that use libcurl need it.
#include <curl/curl.h>

#include <atomic>
#include <string>

#include "common/log.h"

namespace tarn::httptrace {

// Off, each hook costs one relaxed load of this flag.
inline std::atomic<bool> enabled{false};

// The address without the user and password it may carry.
inline std::string WithoutUserInfo(std::string url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const auto hostEnd = url.find_first_of("/?#", scheme + 3);
    const auto at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
    if (at != std::string::npos && at > scheme) url.erase(scheme + 3, at - scheme - 2);
    return url;
}

// The request line, the status and the time; never a body, a header or a cookie.
inline void Finished(CURL* curl, CURLcode result) {
    if (!enabled.load(std::memory_order_relaxed)) return;
    char* method = nullptr;
    char* url = nullptr;
    long status = 0;
    double seconds = 0;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_METHOD, &method);
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &seconds);
    log::Debug(
        "HTTP {} {} -> {} in {:.3f} s{}", method ? method : "?", WithoutUserInfo(url ? url : "?"),
        status, seconds,
        result == CURLE_OK ? std::string() : std::string(" (") + curl_easy_strerror(result) + ")");
}

}  // namespace tarn::httptrace
