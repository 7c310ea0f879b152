#include "catalogue/firmware_downloader.h"

#include "common/http_trace.h"
#include "common/thread_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "catalogue/desktop_proxy.h"
#include "catalogue/firmware_folder.h"
#include "catalogue/manifest_signature.h"
#include "catalogue/sha256.h"
#include "common/log.h"
#include "common/whole_file.h"
#include "common/xdg_paths.h"

namespace tarn {
namespace {

// "HTTP status 404"; a proxy's demand for a login is named, since the user can act on it.
std::string StatusText(long status) {
    std::string text = "HTTP status " + std::to_string(status);
    if (status == 407) text += " (the proxy asks for a login)";
    return text;
}

// Progress counts reads of 1024 bytes, the last one of a file short. libcurl hands over data
// in deliveries of any size up to kTransferBufferBytes; the bytes are counted across them, a
// block for every 1024 and one for the rest at the end, so the count is the same as with a
// loop of 1024-byte reads while the transfer needs far fewer system calls. Memory stays one
// fixed buffer, whatever the file's size.
constexpr std::size_t kPieceBytes = 1024;
constexpr long kTransferBufferBytes = 16 * 1024;

void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;  // a dangling symlink counts as existing too
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// What the job needs from the manifest, copied when it is started so that the job's thread
// never reads values the supervisor may replace.
struct CFirmwareDownloader::Job {
    UpdateMask mask = 0;
    std::array<std::string, kFirmwareItemCount> url;
    std::array<std::string, kFirmwareItemCount> sha256;
    std::array<std::int32_t, kFirmwareItemCount> size{};
};

// State of one DownloadUrlToFile call, shared with libcurl's callbacks.
struct CFirmwareDownloader::Transfer {
    CFirmwareDownloader* owner = nullptr;
    int fd = -1;
    bool opened = false;  // the final response's headers or body arrived
    int lastStatus = 0;   // status of the header block being read
    bool writeFailed = false;
    int writeErrno = 0;
    std::int64_t received = 0;  // body bytes of the final response
    std::int64_t maxBytes = 0;  // 0: no cap
    bool tooLong = false;
    bool stalled = false;
    bool timedOut = false;
    bool aborted = false;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool checkSha = false;
    std::size_t uncounted = 0;  // bytes received beyond the last full block
    Sha256 sha;
    curl_off_t lastReceived = 0;
    std::chrono::steady_clock::time_point lastDataAt = std::chrono::steady_clock::now();

    static std::size_t OnHeader(char* line, std::size_t size, std::size_t count, void* user);
    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);
};

std::string CFirmwareDownloader::DefaultWorkingFolder(std::string* error) {
    return WorkingFolder(error);
}

CFirmwareDownloader::CFirmwareDownloader(const Config& config,
                                         std::optional<std::string> workingFolder)
    : manifestPublicKeys_(config.manifestPublicKeys),
      firmwareDir_(config.firmwareDir),
      connectTimeoutMs_(std::max(1, config.httpConnectTimeoutMs)),
      stallTimeoutMs_(std::max(1, config.httpStallTimeoutMs)),
      transferTimeoutMs_(std::max(1, config.httpTransferTimeoutMs)) {
    std::string folder;
    if (workingFolder) {
        folder = *workingFolder;
    } else {
        folder = WorkingFolder(&folderError_);
        if (!folderError_.empty()) {
            // Never bare names in the current folder: the paths name the refused folder, and
            // the folder error keeps every transfer and deletion away from them.
            log::Error("working folder refused: {}", folderError_);
            folder = XdgCacheHome() + "/tarn-update/";
        }
    }
    dspPath_ = folder + kDspFileName;
    mcuPath_ = folder + kMcuFileName;
    wifiPath_ = folder + kWifiFileName;
    manifestPath_ = folder + kManifestFileName;
}

CFirmwareDownloader::~CFirmwareDownloader() {
    stopping_ = true;
    WaitForJob();
}

void CFirmwareDownloader::CountPiece() {
    const std::int32_t divisor = total.load();
    if (divisor <= 0) return;
    const std::int32_t count = blocks.fetch_add(1) + 1;
    progress = ClampToInt32(static_cast<std::int64_t>(count) * 1000 / divisor);
}

bool CFirmwareDownloader::Aborted() const {
    return stopping_.load() || cancelled_.load() || (abortFlag_ && abortFlag_->load() != 0);
}

std::string CFirmwareDownloader::LastFailure() const {
    std::lock_guard<std::mutex> lock(failureMutex_);
    return lastFailure_;
}

std::uint8_t CFirmwareDownloader::Fail(std::uint8_t result, const std::string& path,
                                       const std::string& why) {
    // What failed never stays behind: a partial file is no firmware and fills the disk.
    if (!path.empty()) RemoveFile(path);
    log::Failure(std::string("download failed (") + static_cast<char>(result) + ")", why);
    std::lock_guard<std::mutex> lock(failureMutex_);
    lastFailure_ = why;
    return result;
}

std::size_t CFirmwareDownloader::Transfer::OnHeader(char* line, std::size_t size, std::size_t count,
                                                    void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string text(line, length);
    if (text.rfind("HTTP/", 0) == 0) {
        // The server's status line is outside input: a number too long for an int (undefined
        // behaviour for atoi) or none at all counts as no status.
        const auto blank = text.find(' ');
        int status = 0;
        if (blank != std::string::npos) {
            const char* digits = text.data() + blank + 1;
            if (std::from_chars(digits, text.data() + text.size(), status).ec != std::errc())
                status = 0;
        }
        t->lastStatus = status;
    } else if (text == "\r\n" || text == "\n") {
        // The end of a header block: a 2xx answer means the address is open; a redirect is
        // followed and an error status is refused after the transfer.
        if (t->lastStatus >= 200 && t->lastStatus < 300) t->opened = true;
    }
    return length;
}

std::size_t CFirmwareDownloader::Transfer::OnData(char* data, std::size_t size, std::size_t count,
                                                  void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t->opened = true;
    if (t->owner->Aborted()) {
        t->aborted = true;
        return 0;
    }
    // Nothing past the cap reaches the disk.
    if (t->maxBytes > 0 && t->received + static_cast<std::int64_t>(length) > t->maxBytes) {
        t->tooLong = true;
        return 0;
    }
    t->received += static_cast<std::int64_t>(length);
    for (t->uncounted += length; t->uncounted >= kPieceBytes; t->uncounted -= kPieceBytes)
        t->owner->CountPiece();
    if (!WriteAll(t->fd, data, length)) {
        t->writeFailed = true;
        t->writeErrno = errno;
        return 0;  // ends the transfer with a write error
    }
    if (t->checkSha) t->sha.Update(data, length);
    return length;
}

int CFirmwareDownloader::Transfer::OnProgress(void* user, curl_off_t, curl_off_t received,
                                              curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->owner->Aborted()) {
        t->aborted = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    // A trickle that never stalls still ends: every transfer has a deadline of its own.
    if (now > t->deadline) {
        t->timedOut = true;
        return 1;
    }
    if (received != t->lastReceived) {
        t->lastReceived = received;
        t->lastDataAt = now;
    } else if (now - t->lastDataAt > std::chrono::milliseconds(t->owner->stallTimeoutMs_)) {
        t->stalled = true;
        return 1;  // nothing arrived for too long
    }
    return 0;
}

curl_slist* CFirmwareDownloader::SetTransferOptions(void* curl, const std::string& fileUrl,
                                                    Transfer& transfer,
                                                    ErrorPages errorPages) const {
    curl_slist* headers = nullptr;
    // Always from the server, never from a cache on the way.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");

    curl_easy_setopt(curl, CURLOPT_URL, fileUrl.c_str());
    // Firmware comes over http or https only, also after a redirect; from a firmware folder
    // only file:// addresses are taken.
    const char* protocols = firmwareDir_.empty() ? "http,https" : "file";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // Without proxy variables (a program started from the desktop's menu), the desktop's
    // proxy; libcurl reads the variables itself.
    if (firmwareDir_.empty())
        if (auto proxy = DesktopProxyFor(fileUrl))
            curl_easy_setopt(curl, CURLOPT_PROXY, proxy->c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, errorPages == ErrorPages::Refuse ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kTransferBufferBytes);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_));
    // libcurl's own stall guard works in whole seconds; the progress callback is finer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((stallTimeoutMs_ + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!caFile_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    return headers;
}

std::uint8_t CFirmwareDownloader::DownloadUrlToFile(const std::string& fileUrl,
                                                    const std::string& path,
                                                    const std::string& expectedSha256,
                                                    std::optional<std::int32_t> announcedKiB) {
    Limits limits;
    limits.deadline = std::chrono::milliseconds(transferTimeoutMs_);
    if (announcedKiB && *announcedKiB == 0) {
        // Manifests give 0 for a size they do not know: any length up to the cap will do.
        limits.maxBytes = kMaxUnannouncedFileBytes;
        limits.capReason = ", the most taken for a file whose size the manifest does not give";
        limits.deadline +=
            std::chrono::milliseconds(kMaxUnannouncedFileBytes * 1000 / kMinimumBytesPerSecond);
    } else if (announcedKiB) {
        const std::int64_t announced = static_cast<std::int64_t>(*announcedKiB) * 1024;
        limits.announcedBytes = announced;
        limits.maxBytes = std::max<std::int64_t>(announced, 0) + kPieceBytes;
        limits.deadline += std::chrono::milliseconds(std::max<std::int64_t>(announced, 0) * 1000 /
                                                     kMinimumBytesPerSecond);
    }
    return Download(fileUrl, path, expectedSha256, ErrorPages::Refuse, limits);
}

std::uint8_t CFirmwareDownloader::Download(const std::string& fileUrl, const std::string& path,
                                           const std::string& expectedSha256, ErrorPages errorPages,
                                           const Limits& limits) {
    lastHttpStatus_ = 0;
    if (!folderError_.empty())
        return Fail(kDownloadCannotCreate, "", "working folder refused: " + folderError_);
    if (FileExists(path)) {
        Fail(kDownloadFileExists, "", path + ": already exists");
        return kDownloadFileExists;
    }
    if (limits.announcedBytes && *limits.announcedBytes < 0)
        return Fail(kDownloadReadFailed, "",
                    fileUrl + ": the manifest announces a negative size (" +
                        std::to_string(*limits.announcedBytes / 1024) + " KiB)");
    // Created anew and never through a link that appeared since the check above.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(kDownloadCannotCreate, "", path + ": " + std::strerror(errno));

    EnsureCurlReady();
    CURL* curl = curl_easy_init();
    if (!curl) {
        close(fd);
        return Fail(kDownloadNoSession, path, "libcurl could not start a transfer");
    }

    Transfer transfer;
    transfer.owner = this;
    transfer.fd = fd;
    transfer.checkSha = !expectedSha256.empty();
    transfer.maxBytes = limits.maxBytes;
    if (limits.deadline.count() > 0)
        transfer.deadline = std::chrono::steady_clock::now() + limits.deadline;

    curl_slist* headers = SetTransferOptions(curl, fileUrl, transfer, errorPages);
    const CURLcode code = curl_easy_perform(curl);
    httptrace::Finished(curl, code);
    if (code == CURLE_OK && transfer.uncounted > 0) CountPiece();  // the short last block
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    long proxyStatus = 0;  // a proxy's answer to CONNECT, for an https address
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    if (status == 0 && proxyStatus >= 400) status = proxyStatus;
    lastHttpStatus_ = static_cast<int>(status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    const bool closed = close(fd) == 0;
    const int closeErrno = errno;

    const std::uint8_t lost = transfer.opened ? kDownloadReadFailed : kDownloadCannotOpenUrl;
    if (code == CURLE_HTTP_RETURNED_ERROR)  // an error page is never a firmware file
        return Fail(kDownloadCannotOpenUrl, path, fileUrl + ": " + StatusText(status));
    if (transfer.aborted) return Fail(lost, path, fileUrl + ": transfer cancelled");
    if (transfer.tooLong)
        return Fail(kDownloadReadFailed, path,
                    fileUrl + ": the answer grew past " + std::to_string(limits.maxBytes) +
                        " bytes" + limits.capReason);
    if (transfer.timedOut)
        return Fail(
            lost, path,
            fileUrl + ": not complete within " + std::to_string(limits.deadline.count()) + " ms");
    if (transfer.writeFailed)
        return Fail(kDownloadReadFailed, path, path + ": " + std::strerror(transfer.writeErrno));
    if (code != CURLE_OK)
        return Fail(lost, path,
                    fileUrl + ": " +
                        (transfer.stalled ? std::string("nothing received for ") +
                                                std::to_string(stallTimeoutMs_) + " ms"
                                          : std::string(curl_easy_strerror(code))) +
                        (status ? ", " + StatusText(status) : ""));
    if (!closed) return Fail(kDownloadReadFailed, path, path + ": " + std::strerror(closeErrno));
    if (!expectedSha256.empty() && transfer.sha.HexDigest() != expectedSha256)
        return Fail(kDownloadReadFailed, path, fileUrl + ": sha256 differs from the manifest's");
    // Sizes are whole KiB: either rounding is fine, more than one block off is another file.
    if (limits.announcedBytes && std::abs(transfer.received - *limits.announcedBytes) >
                                     static_cast<std::int64_t>(kPieceBytes))
        return Fail(kDownloadReadFailed, path,
                    fileUrl + ": " + std::to_string(transfer.received) +
                        " bytes where the manifest announces " +
                        std::to_string(*limits.announcedBytes / 1024) + " KiB");
    std::lock_guard<std::mutex> lock(failureMutex_);
    lastFailure_.clear();
    return kDownloadComplete;
}

void CFirmwareDownloader::FetchManifest(const std::string& manifestUrl) {
    if (!folderError_.empty()) {
        Fail(kDownloadCannotCreate, "", "working folder refused: " + folderError_);
        valid = 0;
        return;
    }
    if (FileExists(manifestPath_)) RemoveFile(manifestPath_);
    // Each fetch writes a file of its own, so that fetches of other processes (several checks
    // at once) never meet this one's file; the finished one takes the manifest's name.
    static std::atomic<unsigned> fetches{0};
    const std::string part = manifestPath_ + ".part-" + std::to_string(getpid()) + "-" +
                             std::to_string(fetches.fetch_add(1));
    RemoveFile(part);  // left by a killed process that had the same id
    Limits limits;
    limits.maxBytes = kMaxManifestBytes;
    limits.deadline = std::chrono::milliseconds(transferTimeoutMs_);
    // The server may say "Tool Expired." with an error status: the text is read all the same,
    // and an error page that is no manifest is refused by the parser.
    if (Download(manifestUrl, part, "", ErrorPages::Keep, limits) != kDownloadComplete) {
        valid = 0;
        return;
    }
    const CappedFile read = ReadCappedFile(part, kMaxManifestBytes, false);
    if (read.result != CappedFile::Result::Read) {
        Fail(kDownloadReadFailed, part, part + ": cannot be read back: " + read.why);
        valid = 0;
        return;
    }
    const std::string& text = read.text;
    // Only what would be taken as a manifest needs its signature: an error page or the expiry
    // answer is refused or reported as before, and neither brings anything to download.
    if (!manifestPublicKeys_.empty() && LooksLikeManifest(text)) {
        if (auto problem = SignatureProblem(manifestUrl, part, text)) {
            // Refused whole: nothing it names is downloaded, the last good one's values stay.
            RemoveFile(part);
            valid = 0;
            const std::string why = manifestUrl + ": refused: " + *problem;
            log::Failure("manifest refused", why);
            std::lock_guard<std::mutex> lock(failureMutex_);
            lastFailure_ = why;
            return;
        }
        log::Info("manifest: signed by one of the {} manifestPublicKeys",
                  manifestPublicKeys_.size());
    }
    if (rename(part.c_str(), manifestPath_.c_str()) != 0) RemoveFile(part);
    ParseManifest(text);
    if (valid.load() == 1 && !firmwareDir_.empty()) {
        if (auto problem = TakeFirmwareFolder(firmwareDir_, *this)) {
            valid = 0;
            const std::string why =
                "the firmware folder " + firmwareDir_ + " is refused: " + *problem;
            log::Failure("firmware folder refused", why);
            std::lock_guard<std::mutex> lock(failureMutex_);
            lastFailure_ = why;
            return;
        }
        log::Info("manifest and firmware files taken from the folder {}", firmwareDir_);
    }
    if (valid.load() == 1 || toolExpired.load() == 1) return;
    // Kept like any answer, an error page or another site's is no manifest: say which.
    const int status = lastHttpStatus_.load();
    const std::string why =
        manifestUrl + ": " +
        (status >= 400 ? StatusText(status) : std::string("the answer is not a firmware manifest"));
    log::Warn("manifest refused: {}", why);
    std::lock_guard<std::mutex> lock(failureMutex_);
    lastFailure_ = why;
}

std::optional<std::string> CFirmwareDownloader::SignatureProblem(const std::string& manifestUrl,
                                                                 const std::string& part,
                                                                 const std::string& text) {
    const std::string signatureUrl = SignatureUrl(manifestUrl);
    const std::string path = part + ".sig";
    RemoveFile(path);
    Limits limits;
    limits.maxBytes = kMaxSignatureFileBytes;
    limits.deadline = std::chrono::milliseconds(transferTimeoutMs_);
    limits.capReason = " (no signature is that long)";
    if (Download(signatureUrl, path, "", ErrorPages::Refuse, limits) != kDownloadComplete)
        return "its signature could not be fetched (" + LastFailure() + ")";
    const CappedFile read = ReadCappedFile(path, kMaxSignatureFileBytes, false);
    RemoveFile(path);
    if (read.result != CappedFile::Result::Read)
        return "its signature " + signatureUrl + " could not be read back: " + read.why;
    const std::string& bytes = read.text;
    const auto signature = ReadSignatureFile(bytes);
    if (!signature)
        return "the file at " + signatureUrl +
               " is no Ed25519 signature (64 bytes, raw or in base64)";
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        verifiedSignature_.clear();
    }
    if (!SignedByOneOf(text, *signature, manifestPublicKeys_))
        return "its signature at " + signatureUrl +
               " does not sign it under any of the manifestPublicKeys";
    std::lock_guard<std::mutex> lock(failureMutex_);
    verifiedSignature_ = bytes;
    return std::nullopt;
}

std::string CFirmwareDownloader::VerifiedSignature() const {
    std::lock_guard<std::mutex> lock(failureMutex_);
    return verifiedSignature_;
}

bool CFirmwareDownloader::StartDownloadJob(UpdateMask mask) {
    std::lock_guard<std::mutex> lock(startMutex_);
    std::int32_t idle = 0;
    // Marked busy here, not only in the thread, so that a second start right after the
    // first one cannot slip in before the thread runs.
    if (!busy.compare_exchange_strong(idle, 1)) return false;
    if (jobThread_.joinable()) jobThread_.join();  // the last job has already finished
    failed = 0;                                    // the last job's failure is not this one's

    Job job;
    job.mask = mask;
    for (const FirmwareItemInfo& info : kFirmwareItems) {
        const int slot = ItemSlot(info.item);
        job.url[slot] = url[slot];
        job.sha256[slot] = sha256[slot];
        job.size[slot] = size[slot];
    }
    jobMask = mask;
    jobThread_ = std::thread([this, job = std::move(job)] {
        NameThisThread("download");
        RunJob(job);
    });
    return true;
}

void CFirmwareDownloader::WaitForJob() {
    std::lock_guard<std::mutex> lock(startMutex_);
    if (jobThread_.joinable()) jobThread_.join();
}

void CFirmwareDownloader::RunJob(const Job& job) {
    blocks = 0;
    progress = 0;
    total = 0;
    busy = 1;

    DeleteFirmwareFiles();

    // An absurd negative size counts as nothing, so that progress never runs backwards.
    std::int64_t sum = 0;
    for (const FirmwareItemInfo& info : kFirmwareItems)
        if (job.mask & info.bit) sum += std::max<std::int32_t>(job.size[ItemSlot(info.item)], 0);
    total = ClampToInt32(sum);

    auto fetch = [&](FirmwareItem item, const std::string& path) {
        if (Aborted()) return false;
        const int slot = ItemSlot(item);
        return DownloadUrlToFile(job.url[slot], path, job.sha256[slot], job.size[slot]) ==
               kDownloadComplete;
    };

    // MCU and DSP are always fetched; their sizes count only when their bits are set.
    bool ok = fetch(FirmwareItem::Mcu, mcuPath_);
    ok = fetch(FirmwareItem::Dsp, dspPath_) && ok;
    // The first Wi-Fi bit picks the one Wi-Fi file.
    for (FirmwareItem item : {FirmwareItem::WifiEu, FirmwareItem::WifiUs, FirmwareItem::WifiTw}) {
        if (!(job.mask & kFirmwareItems[static_cast<int>(item)].bit)) continue;
        ok = fetch(item, wifiPath_) && ok;
        break;
    }

    failed = ok ? 0 : 1;
    succeeded = ok ? 1 : 0;
    busy = 0;
}

void CFirmwareDownloader::ResetDownloadState() {
    jobMask = 0;
    size[ItemSlot(FirmwareItem::Mcu)] = 0;
    size[ItemSlot(FirmwareItem::Dsp)] = 0;
    blocks = 0;
    progress = 0;
    total = 10000;
    valid = 0;
    failed = 0;
    succeeded = 0;
    toolExpired = 0;
}

void CFirmwareDownloader::DeleteFirmwareFiles() const {
    if (!folderError_.empty()) return;  // never in a folder that was refused
    RemoveFile(mcuPath_);
    RemoveFile(wifiPath_);
    RemoveFile(dspPath_);
}

}  // namespace tarn
