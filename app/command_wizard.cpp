// The default command: the update wizard in the terminal.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <sstream>

#include "app/command_wizard.h"
#ifdef TARN_WITH_WINDOW
#include "app/command_wizard_window.h"
#endif
#include "app/demo_world.h"
#include "app/terminal_view.h"
#include "app/unattended.h"
#include "app/wizard_exit.h"
#include "catalogue/firmware_downloader.h"
#include "common/stop_signals.h"
#include "network/linux_network_facts.h"
#include "usb/hidapi_backend.h"
#include "usb/socket_hid_backend.h"
#include "wizard/session.h"
#include "wizard/single_instance.h"

namespace tarn {
namespace {

// Reads one line when one is ready within `waitMs`; false on nothing ready. `eof` is set at the
// end of the input.
bool ReadLineWithin(int waitMs, std::string& line, bool& eof) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, waitMs) <= 0) return false;
    if (!std::getline(std::cin, line)) {
        eof = true;
        return false;
    }
    return true;
}

void PickRegion(Wizard& wizard, TerminalView& view) {
    wizard.OnRegionDropDown();
    std::string list = "Region:\n";
    for (int i = 0; i < 3; ++i)
        list += "  " + std::to_string(i + 1) + ")" + kRegionPickerEntries[i] +
                (wizard.pickerIndex.load() == i ? "   (selected)" : "") + "\n";
    view.Print(list + "Pick 1 to 3 (Enter keeps the selection): ");
    std::string line;
    if (!std::getline(std::cin, line)) return;
    if (line == "1" || line == "2" || line == "3") wizard.OnRegionChange(line[0] - '1');
}

void HandleKey(Wizard& wizard, TerminalView& view, const std::string& line) {
    const std::string key = line.empty() ? "" : line.substr(0, 1);
    if (key == "n") {
        wizard.OnNext();
    } else if (key == "b") {
        wizard.OnBack();
    } else if (key == "u") {
        wizard.OnUpdate();
    } else if (key == "c" || key == "q") {
        wizard.OnClose();
    } else if (key == "l") {
        wizard.OnLink();
    } else if (key == "r" && wizard.currentPage() == 8) {
        PickRegion(wizard, view);
    } else if (!key.empty()) {
        view.PrintKeys(view.LastPage());
    }
}

int StatusOfRun(const TerminalView& view, const Wizard& wizard) {
    return ExitStatusOfRun(view.Completed(), view.LastAlertCode(), wizard.currentPage(),
                           wizard.updateMask.load());
}

std::optional<std::string> ReadDemoChoice(const RunContext& context, DemoChoice& choice) {
    if (context.args.Has("--demo-outdated"))
        if (auto error = ParseOutdatedItems(context.args.Value("--demo-outdated"), choice))
            return "--demo-outdated: " + *error;
    if (context.args.Has("--demo-fault")) {
        std::stringstream in(context.args.Value("--demo-fault"));
        std::string name;
        while (std::getline(in, name, ',')) {
            if (!IsDemoFault(name)) return "--demo-fault: unknown fault '" + name + "'";
            choice.faults.push_back(name);
        }
    }
    if (context.args.Has("--demo-image-kb")) {
        auto kb = ParseNumber(context.args.Value("--demo-image-kb"), 1, 16384);
        if (!kb) return "--demo-image-kb takes a whole number from 1 to 16384";
        choice.imageBytes = static_cast<std::size_t>(*kb) * 1024;
    }
    if (!context.args.Has("--demo") &&
        (context.args.Has("--demo-outdated") || context.args.Has("--demo-fault") ||
         context.args.Has("--demo-image-kb")))
        return "the --demo-... options need --demo";
    return std::nullopt;
}

}  // namespace

const std::vector<OptionSpec>& WizardOptions() {
    static const std::vector<OptionSpec> options = {
        {"--cli", "", "run the wizard in the terminal, not in its window"},
        {"--yes", "", "answer every page and alert with its right-hand button, without asking"},
        {"--demo-outdated", "LIST", "with --demo: the outdated items, mcu,dsp,wifi or none"},
        {"--demo-fault", "NAMES", "with --demo: simulator faults (comma-separated, see below)"},
        {"--demo-image-kb", "KB", "with --demo: size of each firmware file"},
    };
    return options;
}

std::string WizardHelp() {
    std::string text = "\nFaults of --demo-fault (name: the alert it leads to; what happens):\n";
    for (const DemoFault& fault : DemoFaults())
        text += "  " + std::string(fault.name) + ": " + fault.alert + "; " + fault.what + "\n";
    return text + "\n" + ExitStatusTable();
}

int RunWizard(const RunContext& context) {
    DemoChoice choice;
    if (auto error = ReadDemoChoice(context, choice)) {
        context.err << "tarn-update: " << *error << "\n";
        return kExitUsage;
    }
    if (auto refused = RefuseSecondInstance(DefaultInstanceLockPath(), context.out, context.err)) {
#ifdef TARN_WITH_WINDOW
        // Started from the desktop there is no terminal to read: say it in a message box too.
        if (*refused == 0 && !context.args.Has("--cli") && DisplayAvailable())
            ShowSecondInstanceNotice(context.args.Has("--yes"));
#endif
        return *refused;
    }

    // Never bare names in the current folder: an unsafe working folder stops the tool here.
    std::string folderError;
    if (CFirmwareDownloader::DefaultWorkingFolder(&folderError).empty()) {
        context.err << "tarn-update: working folder refused: " << folderError << "\n";
        return kExitFailed;
    }

    const bool yes = context.args.Has("--yes");
    Config config = context.config;
    SessionSetup setup;
    setup.clock = &context.clock;
    std::unique_ptr<DemoWorld> world;
    std::unique_ptr<LinuxNetworkFacts> lan;
    if (context.args.Has("--demo")) {
        world = std::make_unique<DemoWorld>(choice, context.clock);
        if (auto error = world->Start(config)) {
            context.err << "tarn-update: " << *error << "\n";
            return kExitFailed;
        }
        setup.backend = world->backend();
        setup.facts = &world->facts();
    } else {
        if (context.args.Has("--hid-socket")) {
            auto backend = std::make_shared<SocketHidBackend>();
            if (std::string error = backend->Listen(context.args.Value("--hid-socket"));
                !error.empty()) {
                context.err << "tarn-update: --hid-socket: " << error << "\n";
                return kExitUsage;
            }
            setup.backend = backend;
        } else {
            setup.backend = std::make_shared<HidapiBackend>();
        }
        lan = std::make_unique<LinuxNetworkFacts>();
        setup.facts = lan.get();
    }
    setup.config = config;

    // Ctrl-C, SIGTERM and a closed terminal close the wizard as its close button does, so the
    // report is still written.
    CatchStopSignals();
    if (!context.args.Has("--cli")) {
#ifdef TARN_WITH_WINDOW
        if (DisplayAvailable())
            return RunWizardInWindow(context, setup, yes, [] { return StopSignal().load() != 0; });
        context.err << "tarn-update: no display; the wizard runs in the terminal\n";
#else
        context.err << "tarn-update: built without the window; the wizard runs in the terminal\n";
#endif
    }
    WizardSession session(setup);
    if (!session.UsbStarted())
        context.err << "tarn-update: the HID transport could not be set up; no speaker will be "
                       "found on USB\n";
    TerminalView view(context.out, yes);
    view.SetNoticeStream(context.err);
    view.SetInputThread(std::this_thread::get_id());
    session.Open(view);
    Wizard& wizard = session.wizard();

    int seenShows = 0;
    bool eof = false;
    while (!view.Closed()) {
        if (StopSignal().load() != 0) {
            wizard.OnClose();
            break;
        }
        if (yes && view.EndRequested()) {
            wizard.OnClose();
            break;
        }
        // Alerts are modal: the page buttons wait until the alert and its follow-up are done.
        if (yes && wizard.alertsInProgress.load() > 0) {
            context.clock.Sleep(Clock::Millis(20));
            continue;
        }
        const int shows = view.PageShows();
        const bool newPage = shows != seenShows;
        seenShows = shows;
        if (yes) {
            if (newPage) PressForUser(wizard, wizard.currentPage());
            context.clock.Sleep(Clock::Millis(20));
            continue;
        }
        if (newPage) view.PrintKeys(view.LastPage());
        std::string line;
        if (eof) {
            wizard.OnClose();  // nobody is left to answer
            break;
        }
        if (!ReadLineWithin(100, line, eof)) continue;
        if (view.AlertWaiting())
            view.AnswerAlert(line);
        else
            HandleKey(wizard, view, line);
    }
    const int status = StatusOfRun(view, wizard);
    const std::string report = session.Close();
    TellWhereTheReportIs(context.out, context.err, report);
    return status;
}

}  // namespace tarn
