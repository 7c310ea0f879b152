/*
 * Checks the sentences the run log is made of: the version lines before, during and after an
 * update, and the line that closes a phase. One fixture feeds the three version functions, with
 * the update mask as the only thing that varies, while PhaseOutcome is looked up by the pair of
 * pages a change goes between.
 */
#include "wizard/run_log.h"

#include <gtest/gtest.h>

#include "catalogue/update_mask.h"
#include "tests/support/wizard_page_print.h"

namespace tarn {
namespace {

// Gives every version its own value where a mix-up could hide, so a line that reads the wrong
// field shows a wrong number.
VersionTableInputs Speakers(int mask) {
    VersionTableInputs in;
    in.updateMask = mask;
    in.mcuVersion = {1, 3, 0};
    in.dspVersion = {2, 1, 0};
    in.wifiEuVersion = {4, 0, 1};
    in.wifiTwVersion = {4, 0, 2};
    in.wifiUsVersion = {4, 0, 3};
    // The MCU version comes first and the DSP version second, for the master and the slave alike.
    in.masterVersions = {VersionBytes{1, 2, 3}, VersionBytes{2, 0, 9}};
    in.slaveVersions = {VersionBytes{1, 2, 2}, VersionBytes{2, 0, 8}};
    // The fourth number is not part of the printed version: it appears as "region 2" after Wi-Fi
    // 4.0.0.
    in.speakerWifiVersion = {4, 0, 0, 2};
    // Differs from the 4.0.3 offered for kUpdateWifiUs on purpose. The completed line of that case
    // must show 4.0.2, what the module reports, and not what was offered.
    in.returnedWifiVersion = {4, 0, 2};
    return in;
}

TEST(RunLog, VersionsBeforeOfferedAndAfter) {
    EXPECT_EQ(InstalledVersionsLine(Speakers(0)),
              "master MCU 1.2.3, DSP 2.0.9; slave MCU 1.2.2, DSP 2.0.8; Wi-Fi 4.0.0, region 2");
    struct Case {
        int mask;
        const char* offered;
        const char* completed;
    };
    // One offered version serves both speakers: MCU 1.3.0 replaces 1.2.3 on the master and 1.2.2
    // on the slave. Parts outside the mask keep their installed version and are marked unchanged.
    const Case cases[] = {
        {0, "nothing to update; update mask 0x00",
         "master MCU 1.2.3 (unchanged), DSP 2.0.9 (unchanged); slave MCU 1.2.2 (unchanged), DSP "
         "2.0.8 (unchanged); Wi-Fi 4.0.0 (unchanged)"},
        {kUpdateMcu | kUpdateWifiTw, "MCU 1.3.0, Wi-Fi 4.0.2 (Taiwan only); update mask 0x11",
         "master MCU 1.3.0 (was 1.2.3), DSP 2.0.9 (unchanged); slave MCU 1.3.0 (was 1.2.2), DSP "
         "2.0.8 (unchanged); Wi-Fi 4.0.2 as the module reports it (was 4.0.0)"},
        {kUpdateDsp | kUpdateWifiUs,
         "DSP 2.1.0, Wi-Fi 4.0.3 (All regions except EU, UK, Japan and Taiwan); update mask 0x0A",
         "master MCU 1.2.3 (unchanged), DSP 2.1.0 (was 2.0.9); slave MCU 1.2.2 (unchanged), DSP "
         "2.1.0 (was 2.0.8); Wi-Fi 4.0.2 as the module reports it (was 4.0.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(OfferedVersionsLine(Speakers(c.mask)), c.offered);
        EXPECT_EQ(CompletedVersionsLine(Speakers(c.mask)), c.completed);
    }
}

TEST(RunLog, EachPhaseEndsWithOneLine) {
    using P = WizardPage;
    struct Case {
        P from, to;
        const char* outcome;  // nullptr: the change says nothing about a phase
    };
    // Both pages count: MasterUpgrade is reached from Download and from WifiReboot, with a
    // different line for each.
    const Case cases[] = {
        {P::Guide3, P::ReadJson, "search: the speaker was found on USB and on the network"},
        {P::ReadJson, P::VersionCompare, "manifest: read; the versions are compared"},
        {P::Download, P::MasterUpgrade, "download: every file needed is here and checked"},
        {P::WifiUpgrade, P::WifiReboot, "Wi-Fi update: the module took its image and restarts"},
        {P::WifiReboot, P::MasterUpgrade, "Wi-Fi update: the module is back after its restart"},
        {P::MasterUpgrade, P::LeftUpgrade, "master update: verified; the slave's update begins"},
        {P::LeftUpgrade, P::UpgradeComplete, "slave update: finished"},
        {P::Guide1, P::Guide2, nullptr},
        {P::UpgradeOver, P::Guide1, nullptr},
        {P::VersionCompare, P::Download, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from) + " to " + testing::PrintToString(c.to));
        const char* outcome = PhaseOutcome(c.from, c.to);
        // A null result becomes "(none)", so silence can be compared as text and an unexpected
        // line is printed in full.
        EXPECT_EQ(outcome ? std::string(outcome) : "(none)", c.outcome ? c.outcome : "(none)");
    }
}

}  // namespace
}  // namespace tarn
