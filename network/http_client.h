#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"

typedef void CURL;
struct curl_slist;

namespace tarn {

// The browser user agent every request to the Wi-Fi module carries.
inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/52.0.2743.116 Safari/537.36";

// Boundary of the firmware upload; the multipart Content-Type header names the same one.
inline constexpr const char* kMultipartBoundary = "----WebKitFormBoundaryW7RxghkE7zJUQmaR";

// Results of every request.
inline constexpr int kHttpDone = 0;
inline constexpr int kHttpFailed = 1;
inline constexpr int kHttpTimedOut = 2;

// The one HTTP client that talks to the Wi-Fi module's web server. It sends one request at a
// time, reads the whole body whatever the status code, and reports done, failed or timed out.
// Requests imitate a desktop browser: fixed user agent and fixed header lines per kind.
class CHttpClient {
  public:
    explicit CHttpClient(const Config& config);
    virtual ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // verb "GET" or "POST" (exact); url http:// or https://; body the url-encoded form of a
    // POST. `response` is emptied first and holds the decoded body on result 0.
    int Request(const std::string& verb, const std::string& url, const std::string& body,
                std::u16string& response);

    // A POST whose body is a ready multipart/form-data message of `length` bytes.
    int PostMultipart(const std::string& url, const std::uint8_t* body, std::uint32_t length,
                      std::u16string& response);

    // Releases the handles of the last request.
    void CloseRequest();

    // "http://" + the selected speaker's address: Origin of every POST and base of its Referer.
    void SetWebOrigin(const std::string& origin);
    std::string WebOrigin() const;

    // Makes a request in progress, and every later one, fail at once (shutdown).
    void Cancel() { cancelled_.store(true); }
    void Resume() { cancelled_.store(false); }
    // A helper client for work done beside `owner`: cancelling the owner cancels it too.
    void FollowCancel(const CHttpClient& owner) { follow_ = &owner.cancelled_; }

    // The header lines each kind of request adds, in order (exposed for tests and tooling).
    std::vector<std::string> GetHeaderLines() const;
    std::vector<std::string> FormPostHeaderLines() const;
    std::vector<std::string> MultipartHeaderLines() const;

  private:
    int Perform(const std::string& verb, const std::string& url, const std::uint8_t* body,
                std::size_t length, const std::vector<std::string>& headerLines,
                std::u16string& response);

    std::string cookie_;
    int connectTimeoutMs_;
    int stallTimeoutMs_;
    int pageTimeoutMs_;  // whole request, plus what an upload's length needs
    mutable std::mutex originMutex_;
    std::string webOrigin_;
    std::atomic<bool> cancelled_{false};
    const std::atomic<bool>* follow_ = nullptr;

    // The request in progress (null between requests).
    CURL* handle_ = nullptr;
    curl_slist* headers_ = nullptr;
};

// Turns a raw response body into the response text: read in blocks of 1024 bytes, each block
// ends at its first zero byte, and the joined bytes are decoded as UTF-8 with replacements.
std::u16string ResponseText(std::string_view body);

}  // namespace tarn
