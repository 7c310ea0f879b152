#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_world.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"
#include "wizard/session.h"

namespace tarn::testing {

// A front end whose user follows a script: it records the pages and alerts and answers each
// alert kind from a queue (the right-hand button when the queue is empty).
using ScriptedView = RecordingView;

// One whole wizard run against the in-process simulators, with a scripted user.
class WizardRun {
  public:
    explicit WizardRun(double timeScale = 20) : clock_(timeScale) {}
    ~WizardRun() {
        if (session_) session_->Close();
    }

    // Starts the simulators and the session, and opens the wizard on page 0. Images are small
    // so the USB part stays short. `tuneSetup` may point the session at another network (its
    // facts and the module's port) before the session is built.
    void Start(DemoChoice choice, const std::function<void(SessionSetup&)>& tuneSetup = nullptr) {
        if (choice.imageBytes == 0) choice.imageBytes = 6 * 1024;
        world_ = std::make_unique<DemoWorld>(std::move(choice), clock_);
        Config config;
        auto error = world_->Start(config);
        ASSERT_FALSE(error) << *error;
        SessionSetup setup;
        setup.config = config;
        setup.clock = &clock_;
        setup.backend = world_->backend();
        setup.facts = &world_->facts();
        setup.workingFolder = temp_.Path() + "/work/";
        std::filesystem::create_directories(setup.workingFolder);
        setup.settingsPath = SettingsPath();
        setup.reportFolder = temp_.Path();
        if (tuneSetup) tuneSetup(setup);
        session_ = std::make_unique<WizardSession>(setup);
        session_->Open(view_);
    }

    std::string SettingsPath() const { return temp_.Path() + "/TarnWirelessTemp"; }
    std::string WorkFile(const std::string& name) const { return temp_.Path() + "/work/" + name; }

    // The user of --yes: Next on the guide pages, Update (or Finish) on the version page, Finish
    // on the last page, until the window closed or `until` holds. `onPage` may act instead on a
    // page (return true when it did).
    bool Drive(const std::function<bool()>& until,
               std::chrono::seconds limit = std::chrono::seconds(60),
               const std::function<bool(WizardPage page)>& onPage = nullptr) {
        std::size_t seen = 0;
        return view_.WaitFor(
            [&] {
                if (view_.Closed() || (until && until())) return true;
                // An alert is modal: nothing is pressed until it and its follow-up are done.
                if (wizard().alertsInProgress.load() > 0) return false;
                const std::size_t count = view_.PageCount();
                if (count != seen) {
                    seen = count;
                    const WizardPage page = wizard().currentPage();
                    if (onPage && onPage(page)) return false;
                    if (page <= WizardPage::Guide5) {
                        wizard().OnNext();
                    } else if (page == WizardPage::VersionCompare) {
                        if (HasUpdates(wizard().updateMask.load()))
                            wizard().OnUpdate();
                        else
                            wizard().OnNext();
                    } else if (page == WizardPage::UpgradeOver) {
                        wizard().OnNext();
                    }
                }
                return false;
            },
            limit);
    }

    // Waits until an alert of `kind` has been raised `count` times.
    bool WaitForAlert(AlertKind kind, int count = 1,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
        return Drive([&] { return AlertCount(kind) >= count; }, limit);
    }
    int AlertCount(AlertKind kind) const {
        int n = 0;
        for (const auto& alert : view_.Alerts()) n += alert.request.kind == kind;
        return n;
    }

    // Closes like the window's destruction and reads the report.
    Json::Value CloseAndReadReport() {
        const std::string path = session_->Close();
        Json::Value report;
        if (path.empty()) return report;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(ReadFile(path));
        Json::parseFromStream(builder, in, &report, &errors);
        return report;
    }

    Wizard& wizard() { return session_->wizard(); }
    WizardSession& session() { return *session_; }
    ScriptedView& view() { return view_; }
    DemoWorld& world() { return *world_; }
    const Clock& clock() const { return clock_; }

  private:
    Clock clock_;
    TempFolder temp_;
    ScriptedView view_;
    std::unique_ptr<DemoWorld> world_;
    std::unique_ptr<WizardSession> session_;
};

// The tags of a page trail after the opening (" ->Page_guide_1  ->Page_guide_0").
inline std::string TrailFrom(const std::string& trail, const std::string& tag) {
    const auto at = trail.find(tag);
    return at == std::string::npos ? "" : trail.substr(at);
}

// A run that a stalled Wi-Fi update stopped: its one alert is 202 on the upload page, and no
// page after the Wi-Fi update was reached.
inline void ExpectStoppedByTheWifiFailure(WizardRun& run) {
    const auto alerts = run.view().Alerts();
    ASSERT_EQ(alerts.size(), 1u) << run.wizard().pageTrail();
    EXPECT_EQ(alerts.front().request.kind, AlertKind::DataTransmissionFail);
    EXPECT_EQ(alerts.front().request.code, 202);
    EXPECT_EQ(alerts.front().page, 10);
    const std::string trail = run.wizard().pageTrail();
    for (const char* later :
         {"Page_wifi_reboot", "Page_master_upgrade", "Page_left_upgrade", "Page_upgrade_complete"})
        EXPECT_EQ(trail.find(later), std::string::npos) << trail;
}

// ... and the report of such a run.
inline void ExpectWifiFailureReport(const Json::Value& report) {
    EXPECT_EQ(report["CloseReason"].asString(), "DataTransmissionFail");
    EXPECT_EQ(report["AlertData"].asString(), "->DataTransmissionFail");
    EXPECT_EQ(report["RateOfProgress"].asString(), "WiFiUpgrade");
}

}  // namespace tarn::testing
