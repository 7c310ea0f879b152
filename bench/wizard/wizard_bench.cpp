// How long a whole demo update takes, and what the wizard costs while it waits on page 0.
//   wizard_bench [--kb N] [--time-scale N] [--idle-seconds N]
// Runs the wizard with the in-process simulators (every item outdated, firmware files of N KB,
// 256 by default) as a user who presses Next, Update and Finish at once, and prints the wall
// time beside the waits the design fixes plus the USB link bound. Before that it measures the
// CPU and wake-ups of the tool's own threads while the wizard waits on page 0, and the whole
// process's CPU with the simulators.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/demo_world.h"
#include "tests/support/temp_folder.h"
#include "wizard/session.h"

#include "bench/support/bench_args.h"
#include "bench/support/process_time.h"

namespace {

using tarn::bench::CpuSeconds;
using tarn::bench::ParseNumber;
using tarn::bench::WallSeconds;

// A view that draws nothing and answers nothing but counts the pages.
class QuietView : public tarn::WizardView {
  public:
    std::atomic<int> shows{0};
    std::atomic<bool> closed{false};
    std::atomic<bool> alerted{false};
    void ShowPage(const tarn::PageContent&) override { shows.fetch_add(1); }
    void SetBar(int) override {}
    void SetPercentText(const std::string&) override {}
    void SetBarVisible(bool) override {}
    void SetPercentVisible(bool) override {}
    void ShowStepStrip(int) override {}
    void ShowStatusList(const tarn::StatusListModel&) override {}
    void ShowVersionTable(const tarn::VersionTableModel&) override {}
    void ShowSpeakerTitle(const std::string&, const std::string&) override {}
    void SetSweepCounter(const std::string&) override {}
    void FocusRegionPicker() override {}
    void OpenRegionList() override {}
    void EnlargeRegionPicker() override {}
    tarn::AlertReply AskAlert(const tarn::AlertRequest& alert) override {
        std::fprintf(stderr, "alert %d: %s\n", alert.code, alert.text.c_str());
        alerted.store(true);
        return {};
    }
    void OpenUrl(const std::string&) override {}
    void Close() override { closed.store(true); }
};

// Chunks of an image as the engine cuts it: 205 per full block, the last block in 10-byte pieces.
long Chunks(long size) {
    const long fullBlocks = size > 0 ? (size - 1) / 2048 : 0;
    const long rest = size - fullBlocks * 2048;
    return fullBlocks * 205 + std::max(1L, (rest + 9) / 10);
}

}  // namespace

int main(int argc, char** argv) {
    long kb = 256;
    double timeScale = 1;
    double idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--kb")) kb = ParseNumber<long>(argv[i + 1]).value_or(0);
        if (!std::strcmp(argv[i], "--time-scale"))
            timeScale = ParseNumber<double>(argv[i + 1]).value_or(0);
        if (!std::strcmp(argv[i], "--idle-seconds"))
            idleSeconds = ParseNumber<double>(argv[i + 1]).value_or(0);
    }
    if (kb <= 0 || timeScale < 1 || idleSeconds <= 0) {
        std::fprintf(stderr, "usage: wizard_bench [--kb N] [--time-scale N] [--idle-seconds N]\n");
        return 2;
    }
    tarn::testing::TempFolder folder;
    tarn::Clock clock(timeScale);
    tarn::DemoChoice choice;
    choice.imageBytes = static_cast<std::size_t>(kb) * 1024;
    tarn::DemoWorld world(choice, clock);
    tarn::Config config;
    if (auto error = world.Start(config)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    tarn::SessionSetup setup;
    setup.config = config;
    setup.clock = &clock;
    setup.backend = world.backend();
    setup.facts = &world.facts();
    setup.workingFolder = folder.Path() + "/";
    setup.settingsPath = folder.File("TarnWirelessTemp");
    setup.reportFolder = folder.Path();
    tarn::WizardSession session(setup);
    QuietView view;
    session.Open(view);
    tarn::Wizard& wizard = session.wizard();

    // Page 0: the wizard waits for the user.
    double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    const auto toolBefore = tarn::bench::ToolThreads();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const auto toolAfter = tarn::bench::ToolThreads();
    const auto tool = tarn::bench::ToolThreadsUsed(toolBefore, toolAfter);
    const double idleCpu = CpuSeconds() - cpu0, idleWall = WallSeconds() - wall0;

    // The whole update, as fast as the user can press.
    wall0 = WallSeconds();
    int seen = 0;
    while (!view.closed.load() && !view.alerted.load()) {
        const int shows = view.shows.load();
        if (shows != seen) {
            seen = shows;
            const tarn::WizardPage page = wizard.currentPage();
            if (page <= tarn::WizardPage::Guide5)
                wizard.OnNext();
            else if (page == tarn::WizardPage::VersionCompare)
                wizard.OnUpdate();
            else if (page == tarn::WizardPage::UpgradeOver)
                wizard.OnNext();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double updateWall = WallSeconds() - wall0;
    const bool completed =
        wizard.currentPage() == tarn::WizardPage::UpgradeOver && !view.alerted.load();
    session.Close();
    if (!completed) {
        std::fprintf(stderr, "the update did not complete (page %d)\n",
                     tarn::PageNumber(wizard.currentPage()));
        return 1;
    }

    // What the design makes the update wait, in design seconds: the search step (1 s), the
    // manifest (2 s), the module's upload and flashing in the simulator (2 s + 3 s), the reboot
    // bar down to the status check (400 ticks of 100 ms), four 3 s status pauses on pages 12
    // and 13, and 3 s on page 14; plus the USB link bound of two 1 ms reports per 10-byte chunk
    // for both images and the slave's 20 ms per 2048-byte block for both.
    const long bytes = kb * 1024;
    const double fixed = 1 + 2 + 2 + 3 + 40 + 4 * 3 + 3;
    const double link = 2.0 * Chunks(bytes) * 2 * 0.001;
    const long blocks = (bytes + 2047) / 2048;  // whole blocks, the last one short
    const double slave = 2.0 * static_cast<double>(blocks) * 0.020;
    const double bound = (fixed + link + slave) / timeScale;
    std::printf("Whole demo update, every item, %ld KB images (time scale %g)\n", kb, timeScale);
    std::printf(
        "  wall time                 %8.1f s   fixed waits %.1f s + USB link bound %.1f s "
        "+ slave %.1f s = %.1f s   ratio %.2f\n",
        updateWall, fixed / timeScale, link / timeScale, slave / timeScale, bound,
        updateWall / bound);
    std::printf(
        "  CPU waiting on page 0     %8.2f %% of one core, the tool's threads (goal <= 0.2 %%; "
        "%.3f s CPU over %.1f s)\n",
        100 * tool.cpuSeconds / idleWall, tool.cpuSeconds, idleWall);
    // The design's own periods on page 0: the supervisor's step (5 a second), the network
    // worker's pass (10), timers 2 to 4 (11), the HID reader's read time-out that lets a close
    // join it (2) and the session hooks (1); beyond those, a wake-up per report the link carries.
    std::printf(
        "  wake-ups on page 0        %8.1f per second, the tool's threads (the design's own "
        "periods: 29, plus the link's reports)\n",
        static_cast<double>(tool.switches) / idleWall);
    std::printf("  CPU waiting on page 0     %8.2f %% of one core, simulators included\n",
                100 * idleCpu / idleWall);
    std::printf("  page 0 by thread (wake-ups per second / CPU ms per second):");
    for (const auto& [tid, use] : toolAfter) {
        const auto before = toolBefore.find(tid);
        const bool known = before != toolBefore.end();
        const long switches = use.switches - (known ? before->second.switches : 0);
        const double cpu = use.cpuSeconds - (known ? before->second.cpuSeconds : 0);
        std::printf(" %s %.1f/%.2f", use.name.c_str(), static_cast<double>(switches) / idleWall,
                    1000 * cpu / idleWall);
    }
    std::printf("\n");
    return 0;
}
