#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "catalogue/firmware_manifest.h"
#include "catalogue/update_mask.h"
#include "common/config.h"

struct curl_slist;

namespace tarn {

// Results of DownloadUrlToFile: the ASCII codes of the digits "0" and "2" to "6".
inline constexpr std::uint8_t kDownloadComplete = 48;       // "0": file complete
inline constexpr std::uint8_t kDownloadFileExists = 50;     // "2": nothing fetched
inline constexpr std::uint8_t kDownloadCannotCreate = 51;   // "3"
inline constexpr std::uint8_t kDownloadNoSession = 52;      // "4": file left empty
inline constexpr std::uint8_t kDownloadCannotOpenUrl = 53;  // "5": also an HTTP error status
inline constexpr std::uint8_t kDownloadReadFailed = 54;     // "6": transfer or write failed

// Working-folder file names.
inline constexpr const char* kManifestFileName = "TarnUpdate.json";
inline constexpr const char* kMcuFileName = "MCUTarnUpdate.bin";
inline constexpr const char* kDspFileName = "DSPTarnUpdate.bin";
inline constexpr const char* kWifiFileName = "WIFITarnUpdate.fw";

// Brings the manifest and the firmware files from the content server into the working
// folder, and runs the download job on a thread of its own. One instance for the program;
// the supervisor and the window poll its atomic fields.
//
// The manifest's values (FirmwareManifest) are part of it, so `valid`, `toolExpired`,
// ParseManifest and ComputeUpdateMask are reached directly on the downloader.
class CFirmwareDownloader : public FirmwareManifest {
  public:
    // `workingFolder` ends with a path separator, or is empty for bare names in the current
    // folder. The paths are fixed from then on.
    // Without `workingFolder` the private per-user folder is used; when it cannot be made safe,
    // FolderError() says why and nothing is downloaded.
    explicit CFirmwareDownloader(const Config& config = Config(),
                                 std::optional<std::string> workingFolder = std::nullopt);
    // Stops a running job (its transfer ends at once) and joins its thread.
    ~CFirmwareDownloader();
    CFirmwareDownloader(const CFirmwareDownloader&) = delete;
    CFirmwareDownloader& operator=(const CFirmwareDownloader&) = delete;

    // 1 while a download job runs.
    std::atomic<std::int32_t> busy{0};
    // Progress of the current transfer in per mille, blocks * 1000 / total; may pass 1000.
    std::atomic<std::int32_t> progress{0};
    // Set when a job fetched every file it attempted / when any of them failed.
    std::atomic<std::int32_t> succeeded{0};
    std::atomic<std::int32_t> failed{0};
    // Pieces of at most 1024 bytes received since the last reset (counted only while
    // `total` is not 0), and the divisor of `progress`.
    std::atomic<std::int32_t> blocks{0};
    std::atomic<std::int32_t> total{10000};
    // The items the current job was started for.
    std::atomic<UpdateMask> jobMask{0};

    // Copies one URL into one new file; returns one of the kDownload* results. Synchronous.
    // An HTTP status of 400 or more gives kDownloadCannotOpenUrl. When `expectedSha256` (64
    // lower-case hex digits) is given, a file with another digest gives kDownloadReadFailed.
    // When `announcedKiB` is given, the body may not grow past announcedKiB * 1024 plus one
    // block, and a file more than one block away from it either way gives kDownloadReadFailed.
    // An announced 0 means the size is not known: the body may then have any length up to
    // kMaxUnannouncedFileBytes.
    // Whatever fails, the file made here is removed again.
    std::uint8_t DownloadUrlToFile(const std::string& fileUrl, const std::string& path,
                                   const std::string& expectedSha256 = "",
                                   std::optional<std::int32_t> announcedKiB = std::nullopt);

    // Fetches the manifest into ManifestPath() and parses it; afterwards read `valid` and
    // `toolExpired`. Synchronous.
    void FetchManifest(const std::string& manifestUrl);

    // Starts the download job for `mask` and returns at once. Returns false (and starts
    // nothing) while a job is busy. The caller clears `succeeded` first and then polls
    // `progress`, `failed` and `succeeded`.
    bool StartDownloadJob(UpdateMask mask);

    // Waits until the current job's thread has ended (for tests and shutdown).
    void WaitForJob();

    // Back to the state of a fresh start when the wizard starts over. Versions, URLs and
    // Wi-Fi sizes stay until the next manifest.
    void ResetDownloadState();

    // Deletes the MCU, Wi-Fi and DSP files (when the window is closed).
    void DeleteFirmwareFiles() const;

    // Ends the transfer in progress at once, and fails every later one until resumed (close).
    void CancelTransfers() { cancelled_ = true; }
    void ResumeTransfers() { cancelled_ = false; }
    // Transfers also end as soon as `*flag` is not 0 (a signal's flag, for the commands).
    void AbortWhen(const std::atomic<int>* flag) { abortFlag_ = flag; }

    // Why the last transfer failed (path and errno text, libcurl error, HTTP status), or why
    // the last manifest fetched was refused; empty after a success.
    std::string LastFailure() const;

    // The signature file of the last manifest taken, as fetched; empty without keys.
    std::string VerifiedSignature() const;

    // The HTTP status of the last transfer's answer (a proxy's 407 included); 0 when none came.
    int LastHttpStatus() const { return lastHttpStatus_.load(); }

    // The working folder could not be made safe: every transfer fails (51) and nothing in it
    // is touched. The reason, or empty.
    const std::string& FolderError() const { return folderError_; }

    const std::string& McuPath() const { return mcuPath_; }
    const std::string& DspPath() const { return dspPath_; }
    const std::string& WifiPath() const { return wifiPath_; }
    const std::string& ManifestPath() const { return manifestPath_; }

    // Trusts the certificates in this PEM file instead of the system's (private servers,
    // tests). Set before any transfer.
    void SetCaFile(const std::string& path) { caFile_ = path; }

    // The largest manifest accepted; a longer answer is cut off there and refused, so an
    // endless one cannot fill the disk. Real manifests are a few hundred bytes.
    static constexpr std::int64_t kMaxManifestBytes = 1 << 20;
    // The largest firmware file taken when the manifest gives its size as 0 (not announced):
    // far above any real image, and still a bound on the disk an endless answer can fill.
    static constexpr std::int64_t kMaxUnannouncedFileBytes = 16 << 20;
    // The slowest average rate a firmware file may come at, beyond the transfer time-out.
    static constexpr std::int64_t kMinimumBytesPerSecond = 16 * 1024;

    // The private per-user working folder with a trailing slash; empty with `error` set when it
    // is a link, belongs to another user or is open to others.
    static std::string DefaultWorkingFolder(std::string* error = nullptr);

  private:
    struct Job;
    struct Transfer;
    // Whether an answer with an error status is refused (firmware) or kept like any other
    // body (the manifest, whose expiry answer may come with any status).
    enum class ErrorPages { Refuse, Keep };
    // What one transfer may take: bytes (0 = no cap), the announced length, and time.
    struct Limits {
        std::int64_t maxBytes = 0;
        std::optional<std::int64_t> announcedBytes;
        std::chrono::milliseconds deadline{0};
        const char* capReason = "";  // why maxBytes is what it is, for the failure text
    };
    std::uint8_t Download(const std::string& fileUrl, const std::string& path,
                          const std::string& expectedSha256, ErrorPages errorPages,
                          const Limits& limits);
    std::uint8_t Fail(std::uint8_t result, const std::string& path, const std::string& why);
    // With manifestPublicKeys set: why the manifest `text` fetched from `manifestUrl` is not
    // to be trusted (its signature missing, unreadable or not by one of the keys), or nothing.
    std::optional<std::string> SignatureProblem(const std::string& manifestUrl,
                                                const std::string& part, const std::string& text);

    bool Aborted() const;
    void RunJob(const Job& job);
    void CountPiece();
    // Sets every libcurl option of one transfer; returns the header list to free after it.
    curl_slist* SetTransferOptions(void* curl, const std::string& fileUrl, Transfer& transfer,
                                   ErrorPages errorPages) const;

    std::string dspPath_, mcuPath_, wifiPath_, manifestPath_;  // fixed once built
    const std::vector<std::string> manifestPublicKeys_;
    // With a firmware folder only file:// addresses are fetched, all of them inside it.
    const std::string firmwareDir_;
    std::string verifiedSignature_;  // guarded by failureMutex_
    const int connectTimeoutMs_;
    const int stallTimeoutMs_;
    const int transferTimeoutMs_;
    std::string caFile_;
    std::string folderError_;

    std::atomic<bool> stopping_{false};
    std::atomic<bool> cancelled_{false};
    const std::atomic<int>* abortFlag_ = nullptr;
    mutable std::mutex failureMutex_;  // guards lastFailure_ (job thread and callers)
    std::string lastFailure_;
    std::atomic<int> lastHttpStatus_{0};
    std::mutex startMutex_;  // guards jobThread_ between starters
    std::thread jobThread_;
};

}  // namespace tarn
