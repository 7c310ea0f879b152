/*
 * Drives one firmware update of the selected Wi-Fi module over HTTP and notices when the module is
 * back. RunWifiUpdate goes through readiness, status 0, upload, progress polls and flashing in
 * this order, with the polling steps waiting for the module's answer or for an abort.
 * wifiProgress_ counts per mille over two halves: the upload fills 0 to 500, the flashing 500 to
 * 1000. NoteModuleBack ends the reboot wait, whether the return is seen during flashing or by
 * CheckModuleReturned.
 */
#include "common/log.h"
#include "network/device_percent.h"
#include "network/page_reading.h"
#include "network/text_rules.h"
#include "network/upload_body.h"
#include "network/wifi_updater.h"

namespace tarn {
namespace {

constexpr const char* kReadinessPath = "/goform/aformHandlerSetNetFwUpdate";
constexpr const char* kPollPath = "/goform/aformNetFwHandler";
constexpr const char* kUploadPath = "/goform/aformNetFwUpdateHandler";
constexpr Clock::Millis kRetryPause{100};
constexpr Clock::Millis kUploadPause{1000};

}  // namespace

bool CWifiUpdater::Post(const std::string& path, const std::string& body, std::u16string& reply) {
    return http.Request("POST", SpeakerUrl(path), body, reply) == kHttpDone;
}

void CWifiUpdater::RunWifiUpdate() {
    updateCountdown_ = 42;
    // What a module reported after an earlier update says nothing about this one.
    {
        std::lock_guard lock(tableMutex_);
        returnedWifiVersion_.reset();
    }
    strangerWarned_ = false;
    // The image is read before the module is told anything: a file that cannot be read
    // completely is never announced nor sent as an empty or partial body.
    const auto file = ReadWholeFile(WifiFirmwarePath());
    if (!file) {
        firmwareFileFailed_ = 1;
        reconnectCountdown_ = 180;
        return;
    }
    // Read once, so the range check and the table lookup use the same index.
    const int index = selectedSpeaker_.load();
    const bool inBootLoader =
        index >= 0 && index < kSpeakerSlots && Speakers().speakerInBootLoader[index] != 0;
    bool ready = true;
    // A module in boot-loader mode skips the handshake and gets the upload at once.
    if (!inBootLoader) ready = SendReadyStatus() && AwaitPollStatus0();
    if (ready) {
        UploadFirmware(BuildUploadBody(*file));
        if (TrackUploadProgress() && !Aborted()) {
            AwaitPollStatus2And3();
            TrackFlashingAndReboot();
        }
    }
    reconnectCountdown_ = 180;
}

// Repeats until a request completes; the content of the reply is not looked at. The first attempt
// goes out before the abort check.
bool CWifiUpdater::SendReadyStatus() {
    std::u16string reply;
    if (Post(kReadinessPath, "readyStatus=0", reply)) return true;
    while (true) {
        if (Aborted()) return false;
        clock_.Sleep(kRetryPause);
        if (Post(kReadinessPath, "readyStatus=0", reply)) return true;
    }
}

bool CWifiUpdater::AwaitPollStatus0() {
    std::u16string reply;
    while (true) {
        // The end marker and the status text must stand in the same reply; otherwise the poll is
        // repeated after 100 ms, with no limit but an abort.
        if (Post(kPollPath, "pollStatus=0", reply) && Contains(reply, kEndMarker) &&
            Contains(reply, u"qwhgpstgriz0"))
            return true;
        if (Aborted()) return false;
        clock_.Sleep(kRetryPause);
    }
}

// The cast to 32 bits loses nothing, because ReadWholeFile refuses a file whose body would be
// longer.
void CWifiUpdater::UploadFirmware(const std::string& body) {
    clock_.Sleep(kUploadPause);
    std::u16string reply;
    // The module reports the fate of the upload through the progress polls.
    http.PostMultipart(SpeakerUrl(kUploadPath), reinterpret_cast<const std::uint8_t*>(body.data()),
                       static_cast<std::uint32_t>(body.size()), reply);
}

bool CWifiUpdater::TrackUploadProgress() {
    std::u16string reply;
    int perMille = 0;
    while (true) {
        if (Post(kPollPath, "pollStatus=1", reply) && Contains(reply, kEndMarker)) {
            // The upload is the first half of the total: 640 per mille shows as 320.
            if (ReadDevicePercent(reply, perMille)) wifiProgress_ = perMille / 2;
            if (perMille >= 1000) {
                uploadDone_ = 1;
                return true;
            }
        }
        if (Aborted()) return false;
    }
}

bool CWifiUpdater::AwaitPollStatus2And3() {
    std::u16string reply;
    bool noted = false;
    while (!noted) {
        if (Post(kPollPath, "pollStatus=2", reply) && Contains(reply, u"qwhgpstgriz2"))
            noted = true;
        if (Aborted()) return false;
        clock_.Sleep(kRetryPause);
    }
    while (true) {
        if (Post(kPollPath, "pollStatus=3", reply) && Contains(reply, kEndMarker) &&
            Contains(reply, u"qwhgpstgriz3"))
            return true;
        if (Aborted()) return false;
    }
}

// Returns true in three cases: the module reports 1000 per mille, a poll reply without the end
// marker coincides with a status page that proves a restart, or such a page is found once
// flashCountdown_ has run out.
bool CWifiUpdater::TrackFlashingAndReboot() {
    flashCountdown_ = 240;
    int perMille = 0;
    std::u16string reply;
    // A module whose flashing stalls still serves its status page with the old firmware: a
    // readable page only means a restart once the module went silent in between or shows a
    // version other than the one it had before the update.
    const std::array<std::uint8_t, 4> before = SelectedSpeakerVersion();
    bool wentSilent = false;
    while (true) {
        const bool answered = Post(kPollPath, "pollStatus=4", reply);
        // Stays set for the rest of this call, so one missed poll is enough to accept a later page
        // with the old version.
        if (!answered) wentSilent = true;
        if (answered && Contains(reply, u"z2z")) {
            if (Contains(reply, kEndMarker)) {
                // Flashing is the second half: 600 per mille shows as 800.
                if (ReadDevicePercent(reply, perMille)) wifiProgress_ = perMille / 2 + 500;
                if (perMille >= 1000) {
                    uploadDone_ = 0;
                    // The restart is still to come here, whereas NoteModuleBack sets this to 0
                    // because the module has already answered.
                    rebootCountdown_ = 500;
                    return true;
                }
            } else {
                const int progress = wifiProgress_.load();
                std::u16string page;
                // Above 750 means that more than half of the flashing was reported.
                if (progress > 750 && progress < 1000 && StatusPageIsBack(page) &&
                    (wentSilent || ReadWifiVersion(CutVersionText(page)) != before)) {
                    NoteModuleBack(page);
                    return true;
                }
            }
        }
        const int progress = wifiProgress_.load();
        if (flashCountdown_.load() <= 0 && progress > 500 && progress < 1000) {
            std::u16string page;
            const std::string ip = SelectedSpeakerIp();
            if (!CanReachSpeaker(ip) ||
                http.Request("GET", SpeakerUrl("/index.asp"), "", page) != kHttpDone ||
                IsErrorPage(page)) {
                // An unreadable page counts as silence, so the next readable status page is taken
                // as a restart.
                wentSilent = true;
                // exchange returns the old value, so a warning is logged only when the flag was
                // still 0; both warnings here share it.
                if (webCheckFailed_.exchange(1) == 0)
                    log::Warn(
                        "Wi-Fi flashing at {} per mille: the status page of {} cannot be read",
                        progress, ip);
            } else if (HasNameElementPast170(page)) {
                const auto shown = ReadWifiVersion(CutVersionText(page));
                if (wentSilent || shown != before) {
                    NoteModuleBack(page);
                    return true;
                }
                if (webCheckFailed_.exchange(1) == 0)
                    log::Warn(
                        "Wi-Fi flashing stalled at {} per mille: {} never restarted and still "
                        "shows {}.{}.{}",
                        progress, ip, shown[0], shown[1], shown[2]);
            }
        }
        if (Aborted()) return false;
        clock_.Sleep(kRetryPause);
    }
}

bool CWifiUpdater::StatusPageIsBack(std::u16string& page) {
    // Emptied first so no earlier text is left when the speaker cannot be reached;
    // CheckModuleReturned warns only about a page that is not empty.
    page.clear();
    return CanReachSpeaker(SelectedSpeakerIp()) &&
           http.Request("GET", SpeakerUrl("/index.asp"), "", page) == kHttpDone &&
           !IsErrorPage(page) && HasNameElementPast170(page);
}

bool CWifiUpdater::StatusPageIsBack() {
    std::u16string page;
    return StatusPageIsBack(page);
}

void CWifiUpdater::CheckModuleReturned() {
    // Another host may hold the module's address and port while the module stays away; its
    // answer, an error page included, is not the module coming back.
    std::u16string page;
    if (StatusPageIsBack(page)) {
        NoteModuleBack(page);
        return;
    }
    // The flag is set only when a page came, and RunWifiUpdate clears it, so this warning appears
    // at most once per update.
    if (!page.empty() && !strangerWarned_.exchange(true))
        log::Warn("after the reboot, {} answered with a page that is not the module's status page",
                  SelectedSpeakerIp());
}

void CWifiUpdater::NoteModuleBack(const std::u16string& page) {
    const auto version = ReadWifiVersion(CutVersionText(page));
    {
        std::lock_guard lock(tableMutex_);
        // Stored before the countdown is cleared, so the version is already there when the reboot
        // wait ends.
        returnedWifiVersion_ = version;
    }
    rebootCountdown_ = 0;
}

std::optional<std::array<std::uint8_t, 4>> CWifiUpdater::ReturnedWifiVersion() const {
    std::lock_guard lock(tableMutex_);
    return returnedWifiVersion_;
}

std::array<std::uint8_t, 4> CWifiUpdater::SelectedSpeakerVersion() const {
    const int index = selectedSpeaker_.load();
    // Without a valid selection the version is four zeros.
    if (index < 0 || index >= kSpeakerSlots) return {};
    std::lock_guard lock(tableMutex_);
    return table_.speakerWifiVersion[index];
}

}  // namespace tarn
