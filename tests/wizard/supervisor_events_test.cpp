// A worker's event that arrives while the supervisor still handles the previous one (inside the
// alert it raised, or while it draws the status list) is kept for the next step. Clearing the
// flag only after the handling wiped such an event out: the second download failure was never
// told, and the wizard stayed on its page.
#include "wizard/supervisor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "network/simulated_network_facts.h"
#include "tests/support/engine_probe.h"
#include "tests/support/network_probe.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_page_print.h"

namespace tarn {
namespace {

// The records, the supervisor and the wizard of one run, with the supervisor's steps taken by
// the test on its own thread.
struct Rig {
    Config config;
    const Clock clock{1000};  // the 3 s pauses after a status event take 3 ms
    testing::TempFolder folder;
    SimulatedNetworkFacts facts;
    CUpdateEngine engine{nullptr, clock};
    CFirmwareDownloader downloader{config, folder.Path() + "/"};
    CWifiUpdater network{config, clock, facts};
    std::unique_ptr<Supervisor> supervisor =
        std::make_unique<Supervisor>(config, clock, engine, downloader, network);
    testing::RecordingView view;
    std::unique_ptr<Wizard> wizard = std::make_unique<Wizard>(config, *supervisor, view);

    Rig() {
        supervisor->Attach(*wizard);
        wizard->supervisorRunning.store(1);
    }
    ~Rig() {
        supervisor.reset();  // it reaches the wizard until it is stopped
        wizard.reset();
    }
};

std::size_t AlertsOf(const testing::RecordingView& view, AlertKind kind) {
    std::size_t n = 0;
    for (const auto& alert : view.Alerts()) n += alert.request.kind == kind;
    return n;
}

struct EventCase {
    const char* name;
    int page;
    // The flag the worker sets.
    std::function<std::atomic<int>&(Rig&)> flag;
    // True: the worker sets it again while the alert is open; false: while the list is drawn.
    bool duringAlert;
    // What the window timers would have done before a step.
    std::function<void(Rig&)> beforeStep;
    // Grows each time the supervisor handles the event.
    std::function<std::size_t(const Rig&)> handled;
};

TEST(SupervisorEvents, AnEventSetWhileTheLastIsHandledIsKeptForTheNextStep) {
    const EventCase cases[] = {
        {"download failure raises 301", 9,
         [](Rig& r) -> std::atomic<int>& { return r.downloader.failed; }, true,
         [](Rig& r) { r.wizard->stepCountdown.store(0); },
         [](const Rig& r) { return AlertsOf(r.view, AlertKind::UnableToReachServer); }},
        {"module not found after the sweep raises 205", 11,
         [](Rig& r) -> std::atomic<int>& { return NetworkProbe::speakerSearched(r.network); }, true,
         [](Rig& r) {
             r.wizard->stepCountdown.store(5);  // not yet time to show the reboot's progress
             NetworkProbe::reconnectCountdown(r.network).store(0);
         },
         [](const Rig& r) { return AlertsOf(r.view, AlertKind::SpeakerConnectionLost); }},
        {"master status event redraws the list", 12,
         [](Rig& r) -> std::atomic<int>& { return EngineProbe::statusEvent(r.engine); }, false,
         [](Rig&) {}, [](const Rig& r) { return r.view.StatusLists().size(); }},
        {"slave status event redraws the list", 13,
         [](Rig& r) -> std::atomic<int>& { return EngineProbe::statusEvent(r.engine); }, false,
         [](Rig&) {}, [](const Rig& r) { return r.view.StatusLists().size(); }},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.wizard->updateMask.store(0x07);
        rig.wizard->GoToPage(PageNumbered(c.page));
        for (int i = 0; i < 3; ++i) rig.view.AnswerNext({AlertAnswer::Cancel, std::nullopt});

        std::atomic<bool> again{true};
        const auto setAgain = [&] {
            if (again.exchange(false)) c.flag(rig).store(1);
        };
        if (c.duringAlert)
            rig.view.OnAlert([&](const AlertRequest&) { setAgain(); });
        else
            rig.view.OnStatusList([&](const StatusListModel&) { setAgain(); });

        c.flag(rig).store(1);
        const std::size_t before = c.handled(rig);
        const std::size_t listsBefore = rig.view.StatusLists().size();
        c.beforeStep(rig);
        rig.supervisor->SupervisorStep();
        const std::size_t afterFirst = c.handled(rig);
        EXPECT_GT(afterFirst, before) << "the first event is handled";
        EXPECT_EQ(c.flag(rig).load(), 1) << "the event set meanwhile is still pending";
        if (!c.duringAlert) {
            // The list drawn for the taken event still shows it.
            const auto lists = rig.view.StatusLists();
            ASSERT_GT(lists.size(), listsBefore);
            EXPECT_NE(lists[listsBefore].text.find("Verifying MCU and DSP "), std::string::npos)
                << lists[listsBefore].text;
        }

        c.beforeStep(rig);
        rig.supervisor->SupervisorStep();
        EXPECT_GT(c.handled(rig), afterFirst) << "the second event is handled too";
        EXPECT_EQ(c.flag(rig).load(), 0);
    }
}

}  // namespace
}  // namespace tarn
