#include "network/http_client.h"

#include "common/http_trace.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/log.h"
#include "network/utf.h"

namespace tarn {
namespace {

// A page larger than this is not a page of the module: the request fails instead of growing
// without bound.
constexpr std::size_t kMaxResponseBytes = 16u << 20;
// The slowest average rate an upload to the module may go at, beyond the page time-out.
constexpr std::int64_t kMinimumUploadBytesPerSecond = 64 * 1024;

// Clients may be constructed on several threads at once. Initialisation of a function-local static
// runs once and makes the other threads wait, so libcurl's global set-up is not entered twice.
void InitCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// State of one transfer, shared by Perform and the two callbacks. The callbacks run inside
// curl_easy_perform on the same thread, so plain fields suffice; only the cancel flags are set
// from elsewhere and are atomic.
struct Transfer {
    std::string body;
    bool tooLarge = false;
    bool stalled = false;
    bool pastDeadline = false;
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* cancelled = nullptr;
    const std::atomic<bool>* alsoCancelled = nullptr;
    int stallTimeoutMs = 0;
    // No byte counter is ever -1, so the first progress call counts as movement and starts the
    // stall clock.
    curl_off_t lastDown = -1, lastUp = -1;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
};

// Returning fewer bytes than were handed over makes libcurl abort the transfer. A body of exactly
// 16 MiB still passes; one byte more fails.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + bytes > kMaxResponseBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Called by libcurl during the transfer: fails it when no byte moved for the stall time-out,
// when its deadline passed (a trickle never stalls), or when the client was cancelled.
int WatchTransfer(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* transfer = static_cast<Transfer*>(user);
    // A non-zero return ends the transfer. Cancellation sets no flag in Transfer, so Perform
    // reports it as failed, not as timed out.
    if (transfer->cancelled->load()) return 1;
    if (transfer->alsoCancelled && transfer->alsoCancelled->load()) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (now > transfer->deadline) {
        transfer->pastDeadline = true;
        return 1;
    }
    // Movement in either direction counts, so a long upload without any reply is no stall. Waiting
    // for the connection or for the first reply byte does use up the stall time.
    if (down != transfer->lastDown || up != transfer->lastUp) {
        transfer->lastDown = down;
        transfer->lastUp = up;
        transfer->lastMove = now;
        return 0;
    }
    if (now - transfer->lastMove > std::chrono::milliseconds(transfer->stallTimeoutMs)) {
        transfer->stalled = true;
        return 1;
    }
    return 0;
}

// A header line whose value is empty would make libcurl drop the header; "Name;" sends
// "Name:" with an empty value instead.
std::string CurlHeaderForm(const std::string& line) {
    // With an empty cookie_, "Cookie:" becomes "Cookie;".
    if (!line.empty() && line.back() == ':') return line.substr(0, line.size() - 1) + ";";
    return line;
}

// Header names are case-insensitive, so Perform compares them in lower case. A line without a
// colon is taken whole.
std::string LowerName(const std::string& line) {
    std::string name = line.substr(0, line.find(':'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

std::u16string ResponseText(std::string_view body) {
    std::string text;
    text.reserve(body.size());
    // A 1500-byte body with a zero at offset 100 keeps bytes 0 to 99 and 1024 to 1499, 576 in all.
    // Decoding waits until the blocks are joined, so a character that straddles a block border
    // stays whole.
    for (std::size_t at = 0; at < body.size(); at += 1024) {
        std::string_view block = body.substr(at, 1024);
        text.append(block.substr(0, block.find('\0')));
    }
    return DecodeUtf8(text);
}

// The page time-out is raised to at least 1 ms: zero or a negative setting means almost no time,
// not unlimited time.
CHttpClient::CHttpClient(const Config& config)
    : cookie_(config.cookie),
      connectTimeoutMs_(config.httpConnectTimeoutMs),
      stallTimeoutMs_(config.httpStallTimeoutMs),
      pageTimeoutMs_(std::max(1, config.httpPageTimeoutMs)) {
    InitCurlOnce();
}

CHttpClient::~CHttpClient() {
    CloseRequest();
}

void CHttpClient::SetWebOrigin(const std::string& origin) {
    std::lock_guard lock(originMutex_);
    webOrigin_ = origin;
}

std::string CHttpClient::WebOrigin() const {
    std::lock_guard lock(originMutex_);
    return webOrigin_;
}

std::vector<std::string> CHttpClient::GetHeaderLines() const {
    return {
        "Accept:text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
        "Accept-Encoding:gzip, deflate, sdch",
        "Accept-Language:zh-CN,zh;q=0.8",
        "Cache-Control:max-age=0",
        "Cookie:" + cookie_,
        "Proxy-Connection:keep-alive",
        "Upgrade-Insecure-Requests:1",
    };
}

std::vector<std::string> CHttpClient::FormPostHeaderLines() const {
    // Read once, so Origin and Referer agree even if another thread changes the origin meanwhile.
    const std::string origin = WebOrigin();
    return {
        "Accept:*/*",
        "Content-Type: application/x-www-form-urlencoded;charset=UTF-8",
        "Connection:keep-alive",
        "Origin:" + origin,
        "Referer:" + origin + "/index.asp",
        "Accept-Encoding:gzip,deflate",
        "Accept-Language:zh-CN,zh;q=0.8",
    };
}

std::vector<std::string> CHttpClient::MultipartHeaderLines() const {
    const std::string origin = WebOrigin();
    return {
        "Connection:keep-alive",
        "Cache-Control: max-age=0",
        "Origin:" + origin,
        "Upgrade-Insecure-Requests: 1",
        std::string("Content-Type: multipart/form-data; boundary=") + kMultipartBoundary,
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
        "Referer:" + origin + "/index.asp",
        "Accept-Encoding:gzip,deflate",
        "Accept-Language:zh-CN,zh;q=0.8",
    };
}

int CHttpClient::Request(const std::string& verb, const std::string& url, const std::string& body,
                         std::u16string& response) {
    response.clear();
    if (verb == "GET") return Perform(verb, url, nullptr, 0, GetHeaderLines(), response);
    if (verb != "POST") return kHttpFailed;  // "post" and every other verb: nothing is sent
    return Perform(verb, url, reinterpret_cast<const std::uint8_t*>(body.data()), body.size(),
                   FormPostHeaderLines(), response);
}

int CHttpClient::PostMultipart(const std::string& url, const std::uint8_t* body,
                               std::uint32_t length, std::u16string& response) {
    response.clear();
    // A null body is sent as an empty one whatever `length` says, so Perform never reads through
    // the null pointer.
    return Perform("POST", url, body, body ? length : 0, MultipartHeaderLines(), response);
}

// May be called repeatedly, as the pointers are nulled after release. To stop a running request
// from another thread use Cancel, since this would free the handle under it.
void CHttpClient::CloseRequest() {
    if (headers_) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
    if (handle_) {
        curl_easy_cleanup(handle_);
        handle_ = nullptr;
    }
}

namespace {

// Only http and https URLs are taken; anything else fails before a byte is sent.
bool IsHttpUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    bool httpOrHttps = false;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
            httpOrHttps = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
            curl_free(scheme);
        }
    }
    if (parsed) curl_url_cleanup(parsed);
    return httpOrHttps;
}

// The request's header lines in libcurl's form: each added only when the request carries no
// header of that name yet, and no header beyond ours and what HTTP/1.1 needs (libcurl's own
// Accept and Expect dropped).
curl_slist* HeaderList(const std::vector<std::string>& headerLines) {
    curl_slist* headers = nullptr;
    std::vector<std::string> names = {"host", "user-agent"};
    for (const std::string& line : headerLines) {
        const std::string name = LowerName(line);
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        headers = curl_slist_append(headers, CurlHeaderForm(line).c_str());
    }
    if (std::find(names.begin(), names.end(), "accept") == names.end())
        headers = curl_slist_append(headers, "Accept:");
    return curl_slist_append(headers, "Expect:");
}

void SetRequestOptions(CURL* handle, curl_slist* headers, const std::string& verb,
                       const std::string& url, const std::uint8_t* body, std::size_t length,
                       long connectTimeoutMs, Transfer& transfer) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    // The module sits on the local network: never route its traffic through a proxy.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, WatchTransfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    if (verb == "POST") {
        static const char kEmpty[] = "";
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                         length ? reinterpret_cast<const char*>(body) : kEmpty);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
}

// What a finished transfer gives the caller, its failure logged (a cancelled one quietly).
int Outcome(CURLcode code, const Transfer& transfer, bool cancelled, const std::string& verb,
            const std::string& url, std::u16string& response) {
    if (code == CURLE_OK) {
        response = ResponseText(transfer.body);
        return kHttpDone;
    }
    if (code == CURLE_OPERATION_TIMEDOUT || transfer.stalled || transfer.pastDeadline) {
        log::Debug("{} {}: timed out ({})", verb, url,
                   transfer.pastDeadline ? "overall deadline passed"
                   : transfer.stalled    ? "nothing moved within the stall time-out"
                                         : curl_easy_strerror(code));
        return kHttpTimedOut;
    }
    if (!cancelled)
        log::Debug("{} {}: failed: {}", verb, url,
                   transfer.tooLarge ? "page larger than the cap" : curl_easy_strerror(code));
    return kHttpFailed;
}

}  // namespace

int CHttpClient::Perform(const std::string& verb, const std::string& url, const std::uint8_t* body,
                         std::size_t length, const std::vector<std::string>& headerLines,
                         std::u16string& response) {
    response.clear();
    if (!IsHttpUrl(url) || verb.empty() || cancelled_.load()) return kHttpFailed;
    if (follow_ && follow_->load()) return kHttpFailed;

    CloseRequest();
    handle_ = curl_easy_init();
    if (!handle_) return kHttpFailed;
    headers_ = HeaderList(headerLines);

    Transfer transfer;
    transfer.cancelled = &cancelled_;
    transfer.alsoCancelled = follow_;
    transfer.stallTimeoutMs = stallTimeoutMs_;
    transfer.deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(pageTimeoutMs_) +
                        std::chrono::milliseconds(static_cast<std::int64_t>(length) * 1000 /
                                                  kMinimumUploadBytesPerSecond);
    SetRequestOptions(handle_, headers_, verb, url, body, length,
                      static_cast<long>(connectTimeoutMs_), transfer);

    const CURLcode code = curl_easy_perform(handle_);
    httptrace::Finished(handle_, code);
    CloseRequest();
    return Outcome(code, transfer, cancelled_.load(), verb, url, response);
}

}  // namespace tarn
