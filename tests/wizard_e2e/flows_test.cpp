// User flows around the update: the region picker, the choice between two speakers, the
// settings file read at start-up.
#include "tests/wizard_e2e/wizard_fixture.h"

#include "network/simulated_network_facts.h"
#include "wizard/settings.h"

namespace tarn::testing {
namespace {

std::string LastHeadingOfPage8(const ScriptedView& view) {
    std::string heading;
    for (const PageContent& page : view.Pages())
        if (page.page == WizardPage::VersionCompare) heading = page.heading;
    return heading;
}

// Matches whole strings only and counts over the view's full record, so an expected number is the
// running total since the start, not what the last call added.
int Count(const std::vector<std::string>& notes, const std::string& note) {
    return static_cast<int>(std::count(notes.begin(), notes.end(), note));
}

// All three items start up to date, so the update mask is 0 on page 8 and whatever appears in it
// later comes from the region pick alone. The handlers are called directly, in the order a user
// would trigger them.
TEST(RegionPickerTest, WarnsUntilContinueAndAnotherRegionInstallsItsFirmware) {
    WizardRun run;
    DemoChoice choice;
    choice.mcuOutdated = choice.dspOutdated = choice.wifiOutdated = false;
    run.Start(choice);
    // Drive returns once page 8 is up and leaves the wizard standing there. The picker calls below
    // depend on that page, and a later Drive carries the run on.
    ASSERT_TRUE(
        run.Drive([&] { return run.wizard().currentPage() == WizardPage::VersionCompare; }));
    Wizard& wizard = run.wizard();
    EXPECT_EQ(wizard.pickerIndex.load(), 0);  // the module's own region, EU
    EXPECT_EQ(LastHeadingOfPage8(run.view()), "Already up to date");

    // "Cancel" opens the list and keeps the warning for the next opening.
    run.view().Answer(AlertKind::RegionConflict, {AlertAnswer::Cancel, std::nullopt});
    // The scripted "Cancel" serves this one alert. The warning stays at 1, so the second opening
    // asks again and gets the view's default answer, which acts as "Continue" and sets it to 0.
    wizard.OnRegionDropDown();
    EXPECT_EQ(run.AlertCount(AlertKind::RegionConflict), 1);
    EXPECT_EQ(Count(run.view().Notes(), "OpenRegionList"), 1);
    EXPECT_EQ(wizard.regionWarning.load(), 1);
    // "Continue" disarms it: the next opening warns no more and the picker grows.
    wizard.OnRegionDropDown();
    EXPECT_EQ(run.AlertCount(AlertKind::RegionConflict), 2);
    EXPECT_EQ(wizard.regionWarning.load(), 0);
    EXPECT_EQ(Count(run.view().Notes(), "FocusRegionPicker"), 1);
    wizard.OnRegionDropDown();
    EXPECT_EQ(run.AlertCount(AlertKind::RegionConflict), 2);
    // Two notes after three openings. The alert count stays at 2 on the third one, which shows
    // that the cleared warning was honoured.
    EXPECT_EQ(Count(run.view().Notes(), "EnlargeRegionPicker"), 2);

    // Another region selects its Wi-Fi firmware whatever the versions; the own one recomputes.
    wizard.OnRegionChange(1);
    // The comparison is for equality, so the region's Wi-Fi bit must be the only one set: picking
    // a region pulls in neither the MCU nor the DSP image. Going back to index 0 gives 0 again
    // because the versions all match.
    EXPECT_EQ(wizard.updateMask.load(), kUpdateWifiTw);
    EXPECT_EQ(LastHeadingOfPage8(run.view()), "New updates found");
    wizard.OnRegionChange(0);
    EXPECT_EQ(wizard.updateMask.load(), 0);
    EXPECT_EQ(LastHeadingOfPage8(run.view()), "Already up to date");

    // Taiwan's firmware goes to the module.
    wizard.OnRegionChange(1);
    // Without a condition Drive runs until the tool closes. The pick made just before is still in
    // force, so this run installs the firmware of index 1 although no item was outdated.
    ASSERT_TRUE(run.Drive(nullptr, std::chrono::seconds(120))) << wizard.pageTrail();
    EXPECT_TRUE(run.view().Pages().back().page == WizardPage::UpgradeOver);
    bool fetchedTaiwan = false;
    const std::string taiwanFile = run.world().content().FilePath(FirmwareItem::WifiTw);
    // One matching request is enough, since |= keeps an earlier hit. The file path is searched for
    // inside the target because the target may hold more than the path.
    for (const auto& request : run.world().content().Requests())
        fetchedTaiwan |= request.target.find(taiwanFile) != std::string::npos;
    EXPECT_TRUE(fetchedTaiwan);
    // One reboot shows that the module took the image, which the download alone would not prove.
    EXPECT_EQ(run.world().module().Reboots(), 1);
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["AlertData"].asString(), "");  // the region warning has no tag
}

// Only the Wi-Fi item is left outdated, so the reboot counters of the two modules tell which
// speaker was updated.
TEST(TwoSpeakersTest, ConfirmUpdatesThePickedSpeaker) {
    WizardRun run;
    DemoChoice choice;
    choice.mcuOutdated = choice.dspOutdated = false;
    choice.faults = {"two-speakers"};
    run.Start(choice);
    // The reply has to be in place before Drive, which runs the search that raises the alert. Its
    // second value is the picked row, counted from 0, so 1 means the second speaker.
    run.view().Answer(AlertKind::SpeakerChoice, {AlertAnswer::Ok, 1});
    ASSERT_TRUE(run.Drive(nullptr, std::chrono::seconds(120))) << run.wizard().pageTrail();
    const auto alerts = run.view().Alerts();
    // Stops the test here on any other count, because the lines below index alerts[0].
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].request.okLabel, "Confirm");
    EXPECT_EQ(alerts[0].request.cancelLabel, "Restart Update");
    EXPECT_EQ(alerts[0].request.speakerNames.size(), 2u);
    EXPECT_EQ(run.view().Title(), "Updating \"Tarn Kitchen\" ");
    EXPECT_EQ(run.world().module(1).Reboots(), 1);
    EXPECT_EQ(run.world().module(0).Reboots(), 0);
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["WiFiNumIndex"].asInt(), 1);
    EXPECT_EQ(report["ip"].asString(), "127.0.0.2");
    EXPECT_EQ(report["name"].asString(), "Tarn Kitchen");
    // The choice leaves its tag in the alert trail but is no failure, so the close reason stays
    // normal.
    EXPECT_EQ(report["AlertData"].asString(), "->WiFiNum");
    EXPECT_EQ(report["CloseReason"].asString(), "Normal Close");
}

// Only the first choice is answered with "Cancel"; the second gets the default reply, which
// confirms row 0 and lets the update finish. At a scale of 10 the 30 s of search last 3 s of real
// time.
TEST(TwoSpeakersTest, RestartUpdateStartsOverAndAsksAgain) {
    // The search runs twice here. At 20x its 30 s are 1.5 s of real time, which one discovery
    // pass under ThreadSanitizer on a loaded machine outlasted (alert 201 between the choices).
    WizardRun run(10);
    DemoChoice choice;
    choice.wifiOutdated = false;
    choice.faults = {"two-speakers"};
    run.Start(choice);
    run.view().Answer(AlertKind::SpeakerChoice, {AlertAnswer::Cancel, std::nullopt});
    ASSERT_TRUE(run.Drive(nullptr, std::chrono::seconds(120))) << run.wizard().pageTrail();
    EXPECT_EQ(run.AlertCount(AlertKind::SpeakerChoice), 2);
    const std::string trail = run.wizard().pageTrail();
    // The start-over shows page 1, the follow-up once more.
    EXPECT_NE(trail.find(" ->Page_guide_1 ->Page_guide_1"), std::string::npos) << trail;
    // Compares only the part from the download on, since the restart makes the earlier part
    // longer. With the Wi-Fi item up to date, the trail goes straight from the download to the
    // master page.
    EXPECT_EQ(TrailFrom(trail, " ->Page_download"),
              " ->Page_download ->Page_master_upgrade ->Page_left_upgrade"
              " ->Page_upgrade_complete ->Page_upgrade_over ->Page_upgrade_over");
    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["AlertData"].asString(), "->WiFiNum->WiFiNum");
    EXPECT_EQ(report["WiFiNumIndex"].asInt(), 0);
}

// One expected index serves two checks: the value the session holds after construction and the one
// it writes to the report.
struct SettingsCase {
    const char* name;
    std::optional<std::string> file;  // none: no settings file
    int lgIndex;
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFileTest : public ::testing::TestWithParam<SettingsCase> {};

// Builds a session by hand and closes it without running the wizard, so the index in the report
// can only come from start-up.
TEST_P(SettingsFileTest, LanguageIndexAtStartAndInTheReport) {
    const SettingsCase& c = GetParam();
    TempFolder temp;
    const std::string settings = temp.File("TarnWirelessTemp");
    if (c.file) temp.Write("TarnWirelessTemp", *c.file);
    // The setup keeps plain pointers to the facts and the clock. Both are declared before the
    // session and are therefore destroyed after it.
    SimulatedNetworkFacts facts;
    SessionSetup setup;
    Clock clock(20);
    setup.clock = &clock;
    setup.backend = std::make_shared<SocketHidBackend>();
    setup.facts = &facts;
    setup.workingFolder = temp.Path() + "/";
    setup.settingsPath = settings;
    setup.reportFolder = temp.Path();
    WizardSession session(setup);
    EXPECT_EQ(session.lgIndex(), c.lgIndex);
    const std::string path = session.Close();
    ASSERT_FALSE(path.empty());
    // A prefix test: the report goes to the same folder and its name begins with the settings
    // file's name, followed by more.
    EXPECT_EQ(path.rfind(settings, 0), 0u);
    // Checks the raw text instead of parsed JSON, so spacing, comma and CRLF count too. For index
    // 3 the line must read "lgIndex" : 3, and end in \r\n.
    EXPECT_NE(ReadFile(path).find("\"lgIndex\" : " + std::to_string(c.lgIndex) + ",\r\n"),
              std::string::npos);
    // The settings file itself is never written.
    if (c.file) {
        EXPECT_EQ(ReadFile(settings), *c.file);
    }
}

// A missing file, a missing member and text that does not parse all give 0. A number outside the
// picker is kept: 9 goes in and 9 comes out, with no clamping to a valid entry.
INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTest,
                         ::testing::Values(SettingsCase{"Missing", std::nullopt, 0},
                                           SettingsCase{"Spanish", R"({"lgIndex": 3})", 3},
                                           SettingsCase{"WithoutMember", R"({"name": "x"})", 0},
                                           SettingsCase{"NotJson", "lgIndex=3", 0},
                                           SettingsCase{"OutsideThePicker", R"({"lgIndex": 9})",
                                                        9}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace tarn::testing
