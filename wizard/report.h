#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include <json/value.h>

#include "common/speaker_slots.h"
#include "wizard/wizard_page.h"

namespace tarn {

// What the report reads at close, copied from the window state and the shared records of the
// network, the downloader and the USB engine. Names follow the fields they come from.
struct ReportSnapshot {
    // Window state.
    int lgIndex = 0;
    bool saveAsDefault = true;
    WizardPage currentPage = WizardPage::Guide0;
    int shownProgress = 0;
    std::string pageTrail;
    std::string alertTrail;
    int currentAlertKind = 0;

    // Network record.
    int selectedSpeaker = 0;
    std::array<std::string, kSpeakerSlots> speakerIp{};
    std::array<std::string, kSpeakerSlots> speakerMac{};
    std::array<std::string, kSpeakerSlots> speakerName{};
    // Wi-Fi major, minor, patch and region code.
    std::array<std::array<std::uint8_t, 4>, kSpeakerSlots> speakerWifiVersion{};
    int uploadDone = 0;
    std::string wifiLog;
    int updateCountdown = 0;
    int speakerSearched = 0;

    // Downloader and manifest.
    int valid = 0;
    int failed = 0;

    // USB engine.
    int connected = 0;
    int slaveState = 0;
    int retries = 0;
    int mcuVerifyFailures = 0;
    int dspVerifyFailures = 0;
    int slaveMcuFailures = 0;
    int slaveDspFailures = 0;
};

// "RateOfProgress" of the page shown at close.
std::string StageOfPage(WizardPage page);

// "FailReason" of the page shown at close, or empty when no failure condition holds.
std::string FailReason(const ReportSnapshot& snapshot);

// "CloseReason" of the last alert kind raised.
std::string CloseReason(int alertKind);

// The local time as "%2d-%2d-%2d-%2d": month, day, hour and minute, blank-padded.
std::string ReportTimeStamp(const std::tm& localTime);

// The settings path followed by the time stamp and ".json".
std::string ReportPath(const std::string& settingsPath, const std::tm& localTime);

Json::Value BuildUpdateReport(const ReportSnapshot& snapshot);

// What became of a report: where it went, or where it would have gone and why it did not.
struct ReportOutcome {
    bool written = false;
    std::string path;   // the report's file; when not written, the name it would have had
    std::string error;  // why it was not written; empty when it was
};

// Writes the report under ReportPath's name, or when that name is taken under the first free
// one of "<stamp>-2.json", "<stamp>-3.json" ...: an earlier report is never replaced, and two
// runs at once never take the same name. The text goes to a temporary file in the same folder
// first (synced to disk), which then takes its name in one step, so a report is there whole or
// not at all; on a failure nothing is left behind. Parent folders are made when missing.
[[nodiscard]] ReportOutcome WriteUpdateReport(const std::string& settingsPath,
                                              const ReportSnapshot& snapshot,
                                              const std::tm& localTime);
// The same at the current local time.
[[nodiscard]] ReportOutcome WriteUpdateReport(const std::string& settingsPath,
                                              const ReportSnapshot& snapshot);

}  // namespace tarn
