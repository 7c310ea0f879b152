#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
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
    explicit CFirmwareDownloader(const Config& config = Config(),
                                 const std::string& workingFolder = DefaultWorkingFolder());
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
    // An HTTP status of 400 or more gives kDownloadCannotOpenUrl and leaves no file. When
    // `expectedSha256` (64 lower-case hex digits) is given, a file with another digest is
    // removed and gives kDownloadReadFailed.
    std::uint8_t DownloadUrlToFile(const std::string& url, const std::string& path,
                                   const std::string& expectedSha256 = "");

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

    const std::string& McuPath() const { return mcuPath_; }
    const std::string& DspPath() const { return dspPath_; }
    const std::string& WifiPath() const { return wifiPath_; }
    const std::string& ManifestPath() const { return manifestPath_; }

    // Trusts the certificates in this PEM file instead of the system's (private servers,
    // tests). Set before any transfer.
    void SetCaFile(const std::string& path) { caFile_ = path; }

    // The largest manifest text read; longer answers are not a manifest.
    static constexpr std::size_t kMaxManifestBytes = 4 << 20;

    static std::string DefaultWorkingFolder();

  private:
    struct Job;
    struct Transfer;
    // Whether an answer with an error status is refused (firmware) or kept like any other
    // body (the manifest, whose expiry answer may come with any status).
    enum class ErrorPages { Refuse, Keep };
    std::uint8_t Download(const std::string& url, const std::string& path,
                          const std::string& expectedSha256, ErrorPages errorPages);
    void RunJob(const Job& job);
    void CountPiece();
    // Sets every libcurl option of one transfer; returns the header list to free after it.
    curl_slist* SetTransferOptions(void* curl, const std::string& url, Transfer& transfer,
                                   ErrorPages errorPages) const;

    const std::string dspPath_, mcuPath_, wifiPath_, manifestPath_;
    const int connectTimeoutMs_;
    const int stallTimeoutMs_;
    std::string caFile_;

    std::atomic<bool> stopping_{false};
    std::mutex startMutex_;  // guards jobThread_ between starters
    std::thread jobThread_;
};

}  // namespace tarn
