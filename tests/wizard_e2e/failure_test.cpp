// Every alert of the supervisor's failure table, raised by a fault of the simulators: its page,
// its follow-up, its tag in the alert trail and what the report says about the close.
#include <filesystem>
#include <optional>

#include "tests/wizard_e2e/wizard_fixture.h"

namespace tarn::testing {
namespace {

enum class FollowUp {
    BackToPage1,  // "Restart Update": the wizard starts the search again (then the user closes)
    Exit,         // "Exit": firmware files deleted, the tool closes
};

struct FailureCase {
    const char* fault;
    AlertKind kind;
    int code;
    int page;  // where it is raised
    FollowUp followUp;
    const char* alertData;
    const char* closeReason;
    const char* rateOfProgress;
    std::optional<std::string> failReason;
    double timeScale = 20;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.fault;
}

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, RaisesItsAlertAndReportsTheClose) {
    const FailureCase& c = GetParam();
    WizardRun run(c.timeScale);
    DemoChoice choice;
    choice.faults = {c.fault};
    run.Start(choice);

    const bool exits = c.followUp == FollowUp::Exit;
    ASSERT_TRUE(run.Drive(
        [&] {
            if (exits) return false;  // runs until the alert closes the tool
            return run.AlertCount(c.kind) > 0 && run.wizard().currentPage() == WizardPage::Guide1;
        },
        std::chrono::seconds(120)))
        << run.wizard().pageTrail();

    const auto alerts = run.view().Alerts();
    ASSERT_FALSE(alerts.empty());
    const auto& first = alerts.front();
    EXPECT_EQ(first.request.kind, c.kind);
    EXPECT_EQ(first.request.code, c.code);
    EXPECT_EQ(first.page, c.page);
    EXPECT_NE(first.request.text.find("code"), std::string::npos);

    if (exits) {
        EXPECT_TRUE(run.view().Closed());
        for (const char* file : {"MCUTarnUpdate.bin", "DSPTarnUpdate.bin", "WIFITarnUpdate.fw"})
            EXPECT_FALSE(std::filesystem::exists(run.WorkFile(file))) << file;
    } else {
        EXPECT_EQ(run.wizard().currentPage(), WizardPage::Guide1);
        run.wizard().OnClose();
    }

    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["AlertData"].asString(), c.alertData);
    EXPECT_EQ(report["CloseReason"].asString(), c.closeReason);
    EXPECT_EQ(report["RateOfProgress"].asString(), c.rateOfProgress);
    if (c.failReason)
        EXPECT_EQ(report["FailReason"].asString(), *c.failReason);
    else
        EXPECT_FALSE(report.isMember("FailReason")) << report["FailReason"].asString();
}

constexpr char kNormal[] = " Normal   status  ";

// Closed while the download's 301 is open: the report gives the download as the reason.
TEST(DownloadFailure, ACloseAtItsAlertReportsTheDownload) {
    WizardRun run;
    AlertReply closing;
    closing.closed = true;
    run.view().Answer(AlertKind::UnableToReachServer, closing);
    DemoChoice choice;
    choice.faults = {"download-fail"};
    run.Start(choice);
    ASSERT_TRUE(run.WaitForAlert(AlertKind::UnableToReachServer)) << run.wizard().pageTrail();
    run.wizard().OnClose();
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["FailReason"].asString(), "Download  document failure ");
    EXPECT_EQ(report["CloseReason"].asString(), "UnableToReachServer");
    EXPECT_EQ(run.AlertCount(AlertKind::UnableToReachServer), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailureTest,
    ::testing::Values(
        // Page 6 after the search time: the speaker is missing on USB (round bullets).
        FailureCase{"no-speaker", AlertKind::UnFindSpeaker, 101, 6, FollowUp::BackToPage1,
                    "->UnFindSpeaker", "UnFindSpeaker", kNormal, std::nullopt, 40},
        // "Restart update" starts over, which forgets the alert kind.
        FailureCase{"slave-disconnected", AlertKind::LeftSpeakerDisconnected, 102, 6,
                    FollowUp::BackToPage1, "->LeftSpeakerDisconnected", "Normal Close", kNormal,
                    std::nullopt, 40},
        FailureCase{"server-down", AlertKind::UnableToReachServer, 301, 7, FollowUp::BackToPage1,
                    "->UnableToReachServer", "UnableToReachServer", kNormal, std::nullopt},
        FailureCase{"tool-expired", AlertKind::UpdateToolAvailable, 302, 7, FollowUp::Exit,
                    "->UpdateToolAvailable", "UpdateToolAvailable", "Search",
                    "JSON Document abnormal"},
        FailureCase{"download-fail", AlertKind::UnableToReachServer, 301, 9, FollowUp::BackToPage1,
                    "->UnableToReachServer", "UnableToReachServer", kNormal, std::nullopt},
        FailureCase{"upload-stall", AlertKind::DataTransmissionFail, 202, 10, FollowUp::Exit,
                    "->DataTransmissionFail", "DataTransmissionFail", "WiFiUpgrade",
                    "Need to analy ", 40},
        FailureCase{"flash-stall", AlertKind::DataTransmissionFail, 202, 10, FollowUp::Exit,
                    "->DataTransmissionFail", "DataTransmissionFail", "WiFiUpgrade",
                    "Need to analy ", 40},
        // 203's "Retry" sweeps the addresses (page 20), back on page 11 the module stays away:
        // 205, whose trace follows the clearing of speakerSearched, so no reason is left.
        FailureCase{"module-lost", AlertKind::WiFiConnectionLost, 203, 11, FollowUp::Exit,
                    "->WiFiConnectionLost->SpeakerConnectionLost", "SpeakerConnectionLost",
                    "WiFiReboot", std::nullopt, 40},
        // The link is lost while the master receives its image (middle-dot bullets).
        FailureCase{"usb-unplug", AlertKind::UnFindSpeaker, 101, 12, FollowUp::BackToPage1,
                    "->UnFindSpeaker", "Normal Close", kNormal, std::nullopt},
        // The master stays plugged in but stops answering: its chunk is sent more than 5 times.
        FailureCase{"usb-silent", AlertKind::UnFindSpeaker, 101, 12, FollowUp::BackToPage1,
                    "->UnFindSpeaker", "Normal Close", kNormal, std::nullopt},
        // The failure counter is cleared before the alert, so no reason is left at close.
        FailureCase{"verify-fail", AlertKind::UpdateUnsuccessful, 104, 12, FollowUp::Exit,
                    "->UpdateUnsuccessful", "UpdateUnsuccessful", "MasterUpgrade", std::nullopt},
        FailureCase{"slave-fail", AlertKind::UpdateUnsuccessful, 104, 13, FollowUp::Exit,
                    "->UpdateUnsuccessful", "UpdateUnsuccessful", "SlaveUpgrade", std::nullopt},
        // A report the speaker never repeats is lost: the wizard does not wait for ever.
        FailureCase{"block-done-lost", AlertKind::UpdateUnsuccessful, 104, 12, FollowUp::Exit,
                    "->UpdateUnsuccessful", "UpdateUnsuccessful", "MasterUpgrade", std::nullopt},
        FailureCase{"verify-result-lost", AlertKind::UpdateUnsuccessful, 104, 12, FollowUp::Exit,
                    "->UpdateUnsuccessful", "UpdateUnsuccessful", "MasterUpgrade", std::nullopt},
        FailureCase{"slave-done-lost", AlertKind::UpdateUnsuccessful, 104, 13, FollowUp::Exit,
                    "->UpdateUnsuccessful", "UpdateUnsuccessful", "SlaveUpgrade", std::nullopt}),
    [](const auto& caseInfo) {
        std::string name = caseInfo.param.fault;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

TEST(FailureWordingTest, UnFindSpeakerBulletsFollowThePage) {
    for (const char* fault : {"no-speaker", "usb-unplug", "usb-silent"}) {
        WizardRun run(40);
        DemoChoice choice;
        choice.faults = {fault};
        run.Start(choice);
        ASSERT_TRUE(run.WaitForAlert(AlertKind::UnFindSpeaker));
        const auto alert = run.view().Alerts().front();
        const bool guide = alert.page <= 6;
        EXPECT_EQ(alert.request.text.find(guide ? "\u2022" : "\u00b7") != std::string::npos, true)
            << fault;
        EXPECT_EQ(alert.request.okLabel, "Restart Update");
    }
}

TEST(LinkWatchTest, AMasterPulledOutDuringTheDownloadRaises101OnPage9) {
    WizardRun run;
    DemoChoice choice;
    choice.tuneContent = [](sim::ContentOptions& o) {
        o.slowPause = std::chrono::milliseconds(300);
    };
    run.Start(choice);
    run.world().content().SetFault(sim::ContentFault::Slow);
    bool unplugged = false;
    ASSERT_TRUE(run.Drive(
        [&] {
            if (!unplugged && run.wizard().currentPage() == WizardPage::Download) {
                run.world().speaker()->Stop();
                unplugged = true;
            }
            return run.AlertCount(AlertKind::UnFindSpeaker) > 0 &&
                   run.wizard().currentPage() == WizardPage::Guide1;
        },
        std::chrono::seconds(120)))
        << run.wizard().pageTrail();
    const auto alerts = run.view().Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.front().request.kind, AlertKind::UnFindSpeaker);
    EXPECT_EQ(alerts.front().page, 9);
    EXPECT_NE(alerts.front().request.text.find("\u00b7"), std::string::npos);
    run.wizard().OnClose();
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["AlertData"].asString(), "->UnFindSpeaker");
    EXPECT_EQ(report["CloseReason"].asString(), "Normal Close");  // restarted since
}

TEST(NetworkSearchTest, RetryKeepsSearchingAndRestartGoesBackToPage1) {
    WizardRun run(40);
    DemoChoice choice;
    choice.faults = {"no-module"};
    run.Start(choice);
    run.view().Answer(AlertKind::UnFindSpeakerInNetwork, {AlertAnswer::Cancel, std::nullopt});
    ASSERT_TRUE(run.WaitForAlert(AlertKind::UnFindSpeakerInNetwork, 1));
    const auto first = run.view().Alerts().front();
    EXPECT_EQ(first.page, 6);
    EXPECT_EQ(first.request.cancelLabel, "Retry");
    // "Retry": the wizard stays on page 6 and asks again 30 s later; "Restart Update" then.
    ASSERT_TRUE(run.WaitForAlert(AlertKind::UnFindSpeakerInNetwork, 2));
    EXPECT_EQ(run.view().Alerts()[1].page, 6);
    ASSERT_TRUE(run.Drive([&] { return run.wizard().currentPage() == WizardPage::Guide1; }));
    run.wizard().OnClose();
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["AlertData"].asString(), "->UnFindSpeakerInNetwork->UnFindSpeakerInNetwork");
    EXPECT_EQ(report["CloseReason"].asString(), "UnFindSpeakerInNetwork");
    const std::string trail = report["PageProgress"].asString();
    EXPECT_NE(trail.find(" ->Page_guide_6 ->Page_guide_1"), std::string::npos) << trail;
}

TEST(AddressSweepTest, ShowsTheSweepCounterAndComesBackToTheRebootPage) {
    WizardRun run(40);
    DemoChoice choice;
    choice.faults = {"module-lost"};
    run.Start(choice);
    ASSERT_TRUE(run.Drive(nullptr, std::chrono::seconds(120)));
    const std::string trail = run.wizard().pageTrail();
    EXPECT_NE(trail.find(" ->Page_wifi_reboot ->Page_IPSearch ->Page_wifi_reboot"),
              std::string::npos)
        << trail;
    const auto sweeps = run.view().SweepTexts();
    ASSERT_FALSE(sweeps.empty());
    EXPECT_EQ(sweeps.front().rfind("Scanning IP: ", 0), 0u);
    EXPECT_EQ(sweeps.back().find(" of 256"), sweeps.back().size() - 7);
    // The module answered the sweep's ping and stands in the table too: one speaker, entry 0.
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["IPNAME0"].asString(), "127.0.0.1");
    EXPECT_EQ(report["IPNAME1"].asString(), "");
    EXPECT_EQ(report["IPVERSION 1"].asString(), "ip:  p6.0000");
}

}  // namespace
}  // namespace tarn::testing

namespace tarn::testing {
namespace {

// The watchdog of page 13 looks at the link and the slave every 15 s while the slave programs.
struct WatchdogCase {
    const char* name;
    AlertKind kind;
    const char* alertData;
};

void PrintTo(const WatchdogCase& c, std::ostream* out) {
    *out << c.name;
}

class SlaveWatchdogTest : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(SlaveWatchdogTest, RaisesItsAlertOnTheSlavePage) {
    const WatchdogCase& c = GetParam();
    WizardRun run;
    DemoChoice choice;
    choice.wifiOutdated = false;
    const bool slaveLost = c.kind == AlertKind::LeftSpeakerDisconnected;
    choice.tuneSpeaker = [slaveLost](SpeakerSimOptions& options) {
        options.slaveBlockMs = 4000;                        // the slave takes its time
        if (slaveLost) options.slaveDisconnectAtBlock = 4;  // after both images arrived
    };
    run.Start(choice);
    bool unplugged = false;
    ASSERT_TRUE(run.Drive(
        [&] {
            if (!slaveLost && !unplugged && run.wizard().currentPage() == WizardPage::LeftUpgrade) {
                run.world().speaker()->Stop();  // the master is pulled out
                unplugged = true;
            }
            return run.AlertCount(c.kind) > 0 && run.wizard().currentPage() == WizardPage::Guide1;
        },
        std::chrono::seconds(120)))
        << run.wizard().pageTrail();
    const auto alerts = run.view().Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.front().request.kind, c.kind);
    EXPECT_EQ(alerts.front().page, 13);
    if (!slaveLost) {
        EXPECT_NE(alerts.front().request.text.find("\u00b7"), std::string::npos);
    }
    run.wizard().OnClose();
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["AlertData"].asString(), c.alertData);
    EXPECT_EQ(report["CloseReason"].asString(), "Normal Close");  // restarted since
}

INSTANTIATE_TEST_SUITE_P(
    Watchdog, SlaveWatchdogTest,
    ::testing::Values(WatchdogCase{"SlaveLost", AlertKind::LeftSpeakerDisconnected,
                                   "->LeftSpeakerDisconnected"},
                      WatchdogCase{"MasterUnplugged", AlertKind::UnFindSpeaker, "->UnFindSpeaker"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Closing on page 7 while the content server holds the manifest fetch open ends at once,
// with the report written, instead of waiting for the server.
TEST(ShutdownTest, ClosingDuringAStalledManifestFetchIsPrompt) {
    WizardRun run;
    run.Start(DemoChoice{});
    run.world().content().SetFault(sim::ContentFault::Stall, sim::ContentServer::kManifestPath);
    auto manifestAsked = [&] {
        for (const auto& request : run.world().content().Requests())
            if (request.target == sim::ContentServer::kManifestPath) return true;
        return false;
    };
    ASSERT_TRUE(run.Drive(manifestAsked));
    ASSERT_EQ(run.wizard().currentPage(), WizardPage::ReadJson);
    const auto start = std::chrono::steady_clock::now();
    run.wizard().OnClose();
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(report.isObject());
    EXPECT_EQ(run.AlertCount(AlertKind::UnableToReachServer), 0) << "closing is no server fault";
}

}  // namespace
}  // namespace tarn::testing
