#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "sim/wifi_module/recorded_request.h"

// The HTTP server stays out of this header: it is large, and every test that runs the
// simulator includes this one.
namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tarn::sim {

class RecordingServer;

// How the simulated Wi-Fi module behaves, faults included. Durations are design milliseconds
// of the clock the simulator is given.
struct WifiModuleOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 0;                           // 0: a free port chosen at start
    std::string name = "Tarn Living Room";  // UTF-8
    int major = 1, minor = 2, patch = 0;    // single digits, as the version text holds them
    int region = 1;
    bool bootLoader = false;
    int namePosition = 300;  // character position of id="DMPName" on the status page
    int uploadMs = 2000;     // from upload received to 100 %
    int flashMs = 3000;      // from flashing started to 100 %
    int rebootMs = 2000;     // silent time after flashing

    // Faults.
    int stallUploadAt = -1;     // upload percentage stops here
    int stallFlashAt = -1;      // flashing percentage stops here
    bool neverReturn = false;   // stays silent after the reboot
    std::string returnAddress;  // comes back at this address (empty: the same one)
    bool errorPages = false;    // "/index.asp" answers the error page
    int answerDelayMs = 0;      // every answer is delayed this long
};

// A Wi-Fi module's web server: status and boot-loader pages, the update form handlers with
// their markers, the upload, flashing and reboot. It records every request it receives.
class WifiModuleSim {
  public:
    explicit WifiModuleSim(WifiModuleOptions options, const Clock& clock = Clock::Real());
    ~WifiModuleSim();
    WifiModuleSim(const WifiModuleSim&) = delete;
    WifiModuleSim& operator=(const WifiModuleSim&) = delete;

    // Binds and starts answering; false when the address or port cannot be bound.
    bool Start();
    void Stop();

    int Port() const { return port_.load(); }
    std::string Address() const;
    bool Answering() const;

    // Changes options while running (faults, name, page layout).
    void Configure(const std::function<void(WifiModuleOptions&)>& change);
    WifiModuleOptions Options() const;

    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();
    std::string Image() const;        // the last uploaded firmware image
    std::string VersionText() const;  // "p6." version text the status page shows
    int Reboots() const;

    // The pages, for tests that need their exact text.
    static std::string ErrorPage();
    static std::string StatusPage(const WifiModuleOptions& options, const std::string& versionText);
    static std::string VersionTextOf(int major, int minor, int patch, int region);

  private:
    enum class Phase { Idle, Ready, Uploaded, UploadAcknowledged, Flashing, Rebooting };

    void Handle(const httplib::Request& request, httplib::Response& response);
    std::string Poll(int status);
    void AcceptUpload(const std::string& rawBody);
    int UploadPercent() const;  // with mutex_ held
    int FlashPercent() const;   // with mutex_ held
    void ScheduleReboot();
    void RebootThread();
    bool Listen(const std::string& address);
    void StopListening();
    bool PauseUnlessStopping(int designMs);

    const Clock& clock_;
    mutable std::mutex mutex_;
    WifiModuleOptions options_;
    std::string versionText_;
    std::string address_;
    Phase phase_ = Phase::Idle;
    std::int64_t uploadAt_ = 0;
    std::int64_t flashAt_ = 0;
    bool poll2Seen_ = false;
    std::string image_;
    std::vector<RecordedRequest> requests_;
    int reboots_ = 0;

    std::atomic<int> port_{0};
    std::atomic<bool> stopping_{false};
    std::mutex listenMutex_;
    std::unique_ptr<RecordingServer> server_;
    std::thread listenThread_;
    std::thread rebootThread_;
    bool rebootScheduled_ = false;
};

}  // namespace tarn::sim
