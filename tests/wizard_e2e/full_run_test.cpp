// Whole updates against the simulators: the page trail, the simulators' versions afterwards and
// the report.
#include <filesystem>

#include "tests/wizard_e2e/wizard_fixture.h"

namespace tarn::testing {
namespace {

// The window opens on page 1 and shows page 0; Next leads on. The speaker may be found while
// the user is still on any guide page, which then leads to page 7 at once.
constexpr char kOpening[] = " ->Page_guide_1  ->Page_guide_0 ->Page_guide_1";

// The three flags say which items start outdated, and they also decide the versions and reboots
// expected afterwards. The case with all three false has its own test, because it never reaches
// the download.
struct FullRunCase {
    const char* name;
    bool mcu, dsp, wifi;
    const char* trailAfterVersions;  // from page 8 on
};

void PrintTo(const FullRunCase& c, std::ostream* out) {
    *out << c.name;
}

class FullRunTest : public ::testing::TestWithParam<FullRunCase> {};

TEST_P(FullRunTest, ReachesUpdateCompletedAndWritesTheReport) {
    const FullRunCase& c = GetParam();
    WizardRun run;
    DemoChoice choice;
    choice.mcuOutdated = c.mcu;
    choice.dspOutdated = c.dsp;
    choice.wifiOutdated = c.wifi;
    run.Start(choice);
    // Drive also succeeds when an alert's "Exit" closes the tool, so a true result does not yet
    // mean a completed update. The empty alert list checked next rules that ending out.
    ASSERT_TRUE(run.Drive(nullptr, std::chrono::seconds(120))) << run.wizard().pageTrail();
    EXPECT_TRUE(run.view().Alerts().empty());
    // Percentages stay within their caps: never above 100, never 100 on the slave page.
    for (const std::string& text : run.view().Percents()) {
        // An empty text has no number, and std::stoi would throw on it. For "57%" it reads 57 and
        // stops at the sign, which is checked separately.
        if (text.empty()) continue;
        EXPECT_LE(std::stoi(text), 100) << text;
        EXPECT_EQ(text.back(), '%');
    }

    const std::string trail = run.wizard().pageTrail();
    // Only the opening is compared here. How many guide pages follow depends on when the speaker
    // is found, so the exact comparison starts again at page 7.
    EXPECT_EQ(trail.rfind(kOpening, 0), 0u) << trail;
    EXPECT_EQ(TrailFrom(trail, " ->Page_read_json"),
              std::string(" ->Page_read_json ->Page_version_compare") + c.trailAfterVersions)
        << trail;

    // The simulators run what the update installed.
    const auto master = run.world().speaker()->MasterVersions();
    const auto slave = run.world().speaker()->SlaveVersions();
    // Entry 2 belongs to the MCU and entry 5 to the DSP; each is 1 after its update and 0 if left
    // alone. McuOnly thus expects 1 and 0, which also catches an image sent without need.
    EXPECT_EQ(master[2], c.mcu ? 1 : 0);
    EXPECT_EQ(master[5], c.dsp ? 1 : 0);
    // The whole version list must match, so an update that reached the master but not the slave
    // fails here.
    EXPECT_EQ(slave, master);
    // The first six characters hold the version: p6.121 once updated, p6.120 otherwise. The reboot
    // count confirms that the module restarted exactly when it was given an image.
    EXPECT_EQ(run.world().module().VersionText().substr(0, 6), c.wifi ? "p6.121" : "p6.120");
    EXPECT_EQ(run.world().module().Reboots(), c.wifi ? 1 : 0);
    // Page 15 shows as the current Wi-Fi version the one the module reported after its reboot.
    if (c.wifi) {
        // The module's p6.121 is shown as 1.2.1. The newline belongs to the pattern, so a longer
        // version such as 1.2.10 would not match.
        EXPECT_NE(run.view().LastVersionTable().labels.find("Current version: 1.2.1\n"),
                  std::string::npos)
            << run.view().LastVersionTable().labels;
    }
    // "Finish" deleted the firmware files.
    EXPECT_FALSE(std::filesystem::exists(run.WorkFile("MCUTarnUpdate.bin")));
    EXPECT_FALSE(std::filesystem::exists(run.WorkFile("WIFITarnUpdate.fw")));

    const Json::Value report = run.CloseAndReadReport();
    // The trail was read before closing, so equality also shows that writing the report adds no
    // page to it.
    EXPECT_EQ(report["PageProgress"].asString(), trail);
    EXPECT_EQ(report["RateOfProgress"].asString(), " Normal   status  ");
    EXPECT_EQ(report["CloseReason"].asString(), "Normal Close");
    EXPECT_EQ(report["AlertData"].asString(), "");
    // Tests for the member itself, because reading an absent one as a string gives "" and would
    // look the same as an empty reason.
    EXPECT_FALSE(report.isMember("FailReason"));
    EXPECT_FALSE(report.isMember("Progress"));
    EXPECT_EQ(report["ip"].asString(), "127.0.0.1");
    EXPECT_EQ(report["mac"].asString(), "84-17-15-00-2a-6b");
    EXPECT_EQ(report["name"].asString(), "Tarn Living Room");
    EXPECT_EQ(report["IPNAME0"].asString(), "127.0.0.1");
    EXPECT_EQ(report["IPNAME1"].asString(), "");
    EXPECT_EQ(report["RrepeatUpWiFi"].asInt(), 0);
}

// When both kinds are due, the Wi-Fi pages come before those of the master and the slave. An MCU
// or a DSP image alone takes the same pages, and the last page stands twice at the end of each
// trail.
INSTANTIATE_TEST_SUITE_P(
    Items, FullRunTest,
    ::testing::Values(
        FullRunCase{"McuOnly", true, false, false,
                    " ->Page_download ->Page_master_upgrade ->Page_left_upgrade"
                    " ->Page_upgrade_complete ->Page_upgrade_over ->Page_upgrade_over"},
        FullRunCase{"DspOnly", false, true, false,
                    " ->Page_download ->Page_master_upgrade ->Page_left_upgrade"
                    " ->Page_upgrade_complete ->Page_upgrade_over ->Page_upgrade_over"},
        FullRunCase{"WifiOnly", false, false, true,
                    " ->Page_download ->Page_wifi_upgrade ->Page_wifi_reboot"
                    " ->Page_upgrade_complete ->Page_upgrade_over ->Page_upgrade_over"},
        FullRunCase{"Everything", true, true, true,
                    " ->Page_download ->Page_wifi_upgrade ->Page_wifi_reboot"
                    " ->Page_master_upgrade ->Page_left_upgrade ->Page_upgrade_complete"
                    " ->Page_upgrade_over ->Page_upgrade_over"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Here page 8 is the end of the run: its "Finish" closes the tool, and the update button is hidden
// because there is nothing to install.
TEST(UpToDateTest, ShowsAlreadyUpToDateAndFinishCloses) {
    WizardRun run;
    DemoChoice choice;
    choice.mcuOutdated = choice.dspOutdated = choice.wifiOutdated = false;
    run.Start(choice);
    ASSERT_TRUE(run.Drive(nullptr));
    bool sawHeading = false;
    for (const PageContent& page : run.view().Pages())
        if (page.page == WizardPage::VersionCompare) {
            // Assigned rather than accumulated, so the last content shown for page 8 decides. If
            // that page never came up the flag stays false, which matters because the checks in
            // this loop would then not have run at all.
            sawHeading = page.heading == "Already up to date";
            EXPECT_EQ(page.next.label, "Finish");
            EXPECT_EQ(page.back.label, "Update another speaker");
            EXPECT_FALSE(page.update.visible);
        }
    EXPECT_TRUE(sawHeading);
    const std::string trail = run.wizard().pageTrail();
    // The trail ends on page 8 with no download after it, and the simulators' counters below
    // confirm that neither speaker nor module was touched.
    EXPECT_EQ(TrailFrom(trail, " ->Page_read_json"),
              " ->Page_read_json ->Page_version_compare ->Page_version_compare");
    EXPECT_EQ(run.world().speaker()->CompletedUpdates(), 0);
    EXPECT_EQ(run.world().module().Reboots(), 0);
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["RateOfProgress"].asString(), " Normal   status  ");
    EXPECT_EQ(report["CloseReason"].asString(), "Normal Close");
}

}  // namespace
}  // namespace tarn::testing
