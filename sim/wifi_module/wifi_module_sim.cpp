/*
 * Plays a Wi-Fi module's firmware update over HTTP: a request makes it ready, an upload delivers
 * the image, polls 0 to 4 follow the progress, and a reboot brings it back with a new version.
 * Time alone moves only the percentages; the phase changes when a request or the reboot thread
 * moves it on. The reboot has its own thread because it stops the server, which waits for running
 * handlers. mutex_ guards the module's state and listenMutex_ the server's start and stop, and
 * mutex_ must not be held while the server is being stopped.
 */
#include "sim/wifi_module/wifi_module_sim.h"

#include <algorithm>
#include <chrono>

#include "sim/wifi_module/recording_server.h"

namespace tarn::sim {
namespace {

constexpr const char* kEnd = "qwhgpstgrizEndRes";
// Uploads are cut at this exact line, not at a boundary taken from the request's Content-Type, so
// a form with another boundary yields no file.
constexpr const char* kBoundaryLine = "------WebKitFormBoundaryW7RxghkE7zJUQmaR";
// Requests past this count are still answered but no longer recorded.
constexpr size_t kMaxRecorded = 200000;

// Always one character, so the version text keeps its fixed length: 12 becomes "9" and -3 becomes
// "0".
std::string Digit(int value) {
    return std::string(1, static_cast<char>('0' + std::clamp(value, 0, 9)));
}

// The file part of the upload form: the bytes between the part's empty line and the CR LF
// before the next boundary line.
bool ExtractFilePart(const std::string& body, std::string& file) {
    const size_t nameAt = body.find("name=\"appFirmware\"");
    if (nameAt == std::string::npos) return false;
    const size_t start = body.find("\r\n\r\n", nameAt);
    if (start == std::string::npos) return false;
    // Searching from start + 4 lets an empty file match at once, with length 0. The first boundary
    // line after the data ends it.
    const size_t end = body.find(std::string("\r\n") + kBoundaryLine, start + 4);
    if (end == std::string::npos) return false;
    file = body.substr(start + 4, end - start - 4);
    return true;
}

}  // namespace

WifiModuleSim::WifiModuleSim(WifiModuleOptions options, const Clock& clock)
    : clock_(clock), options_(std::move(options)) {
    // Reads options_, since the parameter has already been moved from.
    versionText_ = VersionTextOf(options_.major, options_.minor, options_.patch, options_.region);
    port_ = options_.port;
}

WifiModuleSim::~WifiModuleSim() {
    Stop();
}

// Always 23 characters (3 + 3 + 6 + 1 + 10), the length RebootThread cuts from an image. Version
// 1.2.3 begins "p6.123".
std::string WifiModuleSim::VersionTextOf(int major, int minor, int patch, int region) {
    return "p6." + Digit(major) + Digit(minor) + Digit(patch) + "000000" + Digit(region) +
           "0000000000";
}

std::string WifiModuleSim::ErrorPage() {
    return "<html><head><title>Document Error: Not Found</title></head>\r\n"
           "<body><h2>Access Error: Site or Page Not Found</h2>\r\n"
           "<p>Cannot open URL</p></body></html>\r\n";
}

std::string WifiModuleSim::StatusPage(const WifiModuleOptions& options,
                                      const std::string& versionText) {
    std::string head =
        "<html><head><title>Tarn Wireless</title></head><body><form method=\"post\">";
    const size_t position = static_cast<size_t>(std::max(0, options.namePosition));
    // Cuts or pads the head so that the name field starts exactly at namePosition: with 10, ten
    // characters come before it. A negative position counts as 0.
    if (head.size() > position) head.resize(position);
    head.resize(position, ' ');
    return head + "id=\"DMPName\" type=\"text\" value=\"" + options.name +
           "\" maxlength=\"32\"></td></tr>\r\n<tr><td>Firmware</td><td><div id =\"fwUpdateBox\">" +
           versionText + "</div></td></tr></form></body></html>\r\n";
}

std::string WifiModuleSim::Address() const {
    std::lock_guard lock(mutex_);
    return address_;
}

bool WifiModuleSim::Answering() const {
    std::lock_guard lock(mutex_);
    return phase_ != Phase::Rebooting && !address_.empty();
}

// The change runs with mutex_ held, so it must not call back into methods that lock it.
// versionText_ is not rebuilt here, so new version numbers do not show on the status page by
// themselves.
void WifiModuleSim::Configure(const std::function<void(WifiModuleOptions&)>& change) {
    std::lock_guard lock(mutex_);
    change(options_);
}

WifiModuleOptions WifiModuleSim::Options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

std::vector<RecordedRequest> WifiModuleSim::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void WifiModuleSim::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::string WifiModuleSim::Image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

std::string WifiModuleSim::VersionText() const {
    std::lock_guard lock(mutex_);
    return versionText_;
}

int WifiModuleSim::Reboots() const {
    std::lock_guard lock(mutex_);
    return reboots_;
}

bool WifiModuleSim::Start() {
    stopping_ = false;
    return Listen(Options().bindAddress);
}

void WifiModuleSim::Stop() {
    // Set first: it cuts short the pauses of handlers and of the reboot thread, and makes Listen
    // refuse, so a reboot under way cannot bring the server back.
    stopping_ = true;
    StopListening();  // no handler runs after this, so no reboot thread is started
    if (rebootThread_.joinable()) rebootThread_.join();
}

bool WifiModuleSim::Listen(const std::string& address) {
    // Held until the server runs, so a StopListening that comes meanwhile waits and then finds a
    // server it can stop.
    std::lock_guard listenLock(listenMutex_);
    if (stopping_.load()) return false;
    auto server = std::make_unique<RecordingServer>();
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->set_keep_alive_timeout(1);
    server->set_payload_max_length(64u << 20);
    int port = port_.load();
    // Port 0 lets the system choose, once: the chosen port is kept in port_, so the module comes
    // back from a reboot on the same one.
    if (port == 0) {
        port = server->bind_to_any_port(address);
        if (port <= 0) return false;
    } else if (!server->bind_to_port(address, port)) {
        return false;
    }
    port_ = port;
    server_ = std::move(server);
    listenThread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // stop() only works on a server that runs: wait until it does.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set only now, so Answering cannot turn true before the server runs.
    std::lock_guard lock(mutex_);
    address_ = address;
    return true;
}

void WifiModuleSim::StopListening() {
    std::lock_guard listenLock(listenMutex_);
    // The listening thread uses the server through a plain pointer, so it must be joined before
    // the server is destroyed. A handler must not call this, as it would wait for itself.
    if (server_) server_->stop();
    if (listenThread_.joinable()) listenThread_.join();
    server_.reset();
}

// False means the module is stopping and the caller should give up. A pause of zero or less does
// not sleep.
bool WifiModuleSim::PauseUnlessStopping(int designMs) {
    if (designMs <= 0) return !stopping_.load();
    return clock_.SleepUnless(Clock::Millis(designMs), stopping_);
}

void WifiModuleSim::Handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest raw = RecordingServer::CurrentRaw();
    int delayMs;
    bool errorPages, bootLoader;
    {
        // The settings are copied so that the delay below runs without the lock and other requests
        // are not held up. A change made during the delay does not affect these three values.
        std::lock_guard lock(mutex_);
        if (requests_.size() < kMaxRecorded) requests_.push_back(raw);
        delayMs = options_.answerDelayMs;
        errorPages = options_.errorPages;
        bootLoader = options_.bootLoader;
    }
    if (!PauseUnlessStopping(delayMs)) return;

    const std::string& path = request.path;
    std::string body;
    std::string type = "text/html";
    int status = 200;
    if (request.method == "GET" && path == "/index.asp" && !errorPages && !bootLoader) {
        std::lock_guard lock(mutex_);
        body = StatusPage(options_, versionText_);
    } else if (request.method == "GET" && path == "/bl_index.asp" && bootLoader) {
        body =
            "<html><head><title>Firmware Update</title></head><body>"
            "<form method=\"post\" enctype=\"multipart/form-data\" "
            "action=\"/goform/aformNetFwUpdateHandler\"><input type=\"file\" "
            "name=\"appFirmware\"><input type=\"submit\" name=\"uploadFile\" "
            "value=\"Update\"></form></body></html>\r\n";
    } else if (request.method == "POST" && path == "/goform/aformHandlerSetNetFwUpdate") {
        std::lock_guard lock(mutex_);
        // Only an idle module moves on, so a repeated request cannot disturb an update under way,
        // though it gets the same answer.
        if (phase_ == Phase::Idle) phase_ = Phase::Ready;
        body = std::string("qwhgpstgrizOK") + kEnd;
    } else if (request.method == "POST" && path == "/goform/aformNetFwHandler") {
        const std::string form = raw.body;
        // "pollStatus=" is 11 characters, so a valid form is exactly 12 long with its digit at
        // index 11.
        if (form.rfind("pollStatus=", 0) == 0 && form.size() == 12 && form[11] >= '0' &&
            form[11] <= '4')
            body = Poll(form[11] - '0');
        else
            body = std::string("qwhgpstgrizErr") + kEnd;
    } else if (request.method == "POST" && path == "/goform/aformNetFwUpdateHandler") {
        AcceptUpload(raw.body);
        body = "<html><body>Upload received</body></html>\r\n";
    } else {
        body = ErrorPage();
        status = 404;
    }
    response.status = status;
    response.set_content(body, type);
}

void WifiModuleSim::AcceptUpload(const std::string& rawBody) {
    std::string file;
    if (!ExtractFilePart(rawBody, file)) return;
    std::lock_guard lock(mutex_);
    // A boot loader takes an image without the request that makes the module ready. In later
    // phases an upload is ignored, so the stored image cannot change while it is being flashed.
    if (!(phase_ == Phase::Ready || (options_.bootLoader && phase_ == Phase::Idle))) return;
    image_ = file;
    phase_ = Phase::Uploaded;
    // The whole body is already here; the upload progress shown to polls is simulated from this
    // moment.
    uploadAt_ = clock_.NowMs();
}

// Takes no lock itself: Poll calls it with mutex_ held. With uploadMs 4000, 1000 ms after the
// upload gives 25.
int WifiModuleSim::UploadPercent() const {
    if (phase_ == Phase::Idle || phase_ == Phase::Ready) return 0;
    if (phase_ != Phase::Uploaded) return 100;
    const auto elapsed = clock_.NowMs() - uploadAt_;
    int percent =
        options_.uploadMs <= 0
            ? 100
            : static_cast<int>(std::min<std::int64_t>(100, elapsed * 100 / options_.uploadMs));
    // A stall below 100 also keeps poll 2 waiting for good, because that poll needs the full 100.
    if (options_.stallUploadAt >= 0) percent = std::min(percent, options_.stallUploadAt);
    return percent;
}

int WifiModuleSim::FlashPercent() const {
    if (phase_ != Phase::Flashing) return 0;
    const auto elapsed = clock_.NowMs() - flashAt_;
    int percent =
        options_.flashMs <= 0
            ? 100
            : static_cast<int>(std::min<std::int64_t>(100, elapsed * 100 / options_.flashMs));
    if (options_.stallFlashAt >= 0) percent = std::min(percent, options_.stallFlashAt);
    return percent;
}

std::string WifiModuleSim::Poll(int status) {
    std::lock_guard lock(mutex_);
    std::string wait = std::string("qwhgpstgrizWait") + kEnd;
    switch (status) {
        case 0:
            return phase_ == Phase::Idle ? wait : std::string("qwhgpstgriz0") + kEnd;
        case 1:
            return "qwhgpstgriz1 ghwq" + std::to_string(UploadPercent()) + kEnd;
        case 2:
            // The upload counts as finished only when a poll 2 sees it at 100, not when the time
            // has merely passed.
            if (phase_ == Phase::Uploaded && UploadPercent() >= 100)
                phase_ = Phase::UploadAcknowledged;
            if (phase_ == Phase::UploadAcknowledged || phase_ == Phase::Flashing) {
                poll2Seen_ = true;
                return "qwhgpstgriz2";
            }
            return wait;
        case 3:
            // Flashing cannot start until poll 2 has been answered. Later polls 3 get the same
            // reply without restarting the flash time.
            if (!poll2Seen_) return wait;
            if (phase_ == Phase::UploadAcknowledged) {
                phase_ = Phase::Flashing;
                flashAt_ = clock_.NowMs();
            }
            return std::string("qwhgpstgriz3") + kEnd;
        default: {
            if (phase_ != Phase::Flashing) return wait;
            const int percent = FlashPercent();
            // Several polls may see 100 before the reboot starts; the flag lets only the first
            // start a thread.
            if (percent >= 100 && !rebootScheduled_) {
                rebootScheduled_ = true;
                // The reboot begins once this reply is on its way.
                // A previous reboot thread has finished its work by now.
                if (rebootThread_.joinable()) rebootThread_.join();
                rebootThread_ = std::thread([this] { RebootThread(); });
            }
            return "qwhgpstgriz4z2z ghwq" + std::to_string(percent) + kEnd;
        }
    }
}

void WifiModuleSim::RebootThread() {
    if (!PauseUnlessStopping(50)) return;
    std::string returnAddress;
    int rebootMs;
    bool neverReturn;
    {
        // The settings are copied and the lock released before StopListening, since handlers it
        // waits for may need mutex_. The address is read here because it is cleared below.
        std::lock_guard lock(mutex_);
        phase_ = Phase::Rebooting;
        ++reboots_;
        returnAddress = options_.returnAddress.empty() ? address_ : options_.returnAddress;
        rebootMs = options_.rebootMs;
        neverReturn = options_.neverReturn;
    }
    StopListening();
    {
        std::lock_guard lock(mutex_);
        address_.clear();
    }
    // A module that never returns stays in the Rebooting phase with no address.
    if (neverReturn || !PauseUnlessStopping(rebootMs)) return;
    {
        std::lock_guard lock(mutex_);
        const size_t at = image_.find("p6.");
        // The new version comes from the image's first "p6." if a full text of 23 characters fits
        // there. Otherwise the patch number goes up by one, with 9 wrapping to 0.
        if (at != std::string::npos && image_.size() - at >= 23) {
            versionText_ = image_.substr(at, 23);
        } else {
            options_.patch = (options_.patch + 1) % 10;
            versionText_ =
                VersionTextOf(options_.major, options_.minor, options_.patch, options_.region);
        }
        options_.bootLoader = false;
        // Reset before Listen, so the first request after the reboot finds an idle module.
        phase_ = Phase::Idle;
        poll2Seen_ = false;
    }
    // If the address cannot be bound, address_ stays empty and Answering stays false.
    Listen(returnAddress);
    std::lock_guard lock(mutex_);
    rebootScheduled_ = false;
}

}  // namespace tarn::sim
