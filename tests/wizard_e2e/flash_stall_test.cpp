// A module whose flashing stops keeps serving its status page with the old firmware. Wherever
// it stops, the wizard must end in the Wi-Fi failure alert, never in "Update completed!".
#include "tests/wizard_e2e/wizard_fixture.h"

namespace tarn::testing {
namespace {

class FlashStallTest : public ::testing::TestWithParam<int> {};

TEST_P(FlashStallTest, EndsInTheWifiFailureAlert) {
    const int stallAt = GetParam();
    WizardRun run(40);
    DemoChoice choice;
    choice.tuneModule = [stallAt](sim::WifiModuleOptions& options) {
        options.stallFlashAt = stallAt;
    };
    run.Start(choice);
    ASSERT_TRUE(run.Drive(nullptr, std::chrono::seconds(120))) << run.wizard().pageTrail();

    ExpectStoppedByTheWifiFailure(run);
    // The module never restarted: it still runs the old firmware.
    EXPECT_EQ(run.world().module().Reboots(), 0);
    EXPECT_EQ(run.world().module().VersionText().substr(0, 6), "p6.120");

    ExpectWifiFailureReport(run.CloseAndReadReport());
}

INSTANTIATE_TEST_SUITE_P(Percent, FlashStallTest, ::testing::Values(10, 50, 90, 99));

}  // namespace
}  // namespace tarn::testing
