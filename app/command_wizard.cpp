// The default command: the update wizard in the terminal.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <iostream>
#include <sstream>

#include "app/command_wizard.h"
#ifdef TARN_WITH_WINDOW
#include "app/command_wizard_window.h"
#endif
#include "app/demo_world.h"
#include "app/line_reader.h"
#include "app/terminal_view.h"
#include "app/unattended.h"
#include "app/wizard_exit.h"
#include "catalogue/firmware_downloader.h"
#include "common/log.h"
#include "common/xdg_paths.h"
#include "network/linux_network_facts.h"
#include "usb/hidapi_backend.h"
#include "usb/socket_hid_backend.h"
#include "wizard/session.h"
#include "wizard/single_instance.h"

namespace tarn {
namespace {

volatile std::sig_atomic_t interrupts = 0;  // Ctrl-C presses not yet answered
volatile std::sig_atomic_t terminated = 0;
volatile std::sig_atomic_t hungUp = 0;  // the terminal was closed
int signalWakeWrite = -1;               // a byte per signal, for a front end that waits on it
int signalWakeRead = -1;

void WakeForSignal() {
    if (signalWakeWrite < 0) return;
    const int saved = errno;
    const char byte = 's';
    [[maybe_unused]] const ssize_t ignored = ::write(signalWakeWrite, &byte, 1);
    errno = saved;
}

void OnInterrupt(int) {
    if (interrupts < 2) interrupts = interrupts + 1;
    WakeForSignal();
}

void OnTerminate(int) {
    terminated = 1;
    WakeForSignal();
}

void OnHangUp(int) {
    hungUp = 1;
    WakeForSignal();
}

// Ctrl-C first asks, a second one closes the wizard as its close button does (the report is
// still written); SIGTERM closes at once. A closed terminal (SIGHUP) is no request to stop: it
// closes at once outside the update and after its end during it. No SA_RESTART: a wait for input
// wakes up to look.
void CatchInterrupt() {
    // Full (a flood of signals) or missing, the flags above still tell: the pipe only wakes.
    int wake[2];
    if (signalWakeRead < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalWakeRead = wake[0];
        signalWakeWrite = wake[1];
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnTerminate;
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnHangUp;
    sigaction(SIGHUP, &action, nullptr);
    // Output to a pipe whose reader is gone fails instead of killing the run mid-flash.
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
}

// A request to stop that no answer can take back: SIGTERM or a second Ctrl-C.
bool CloseDemanded() {
    return terminated != 0 || interrupts >= 2;
}

constexpr char kUnusableWarning[] =
    "The update is running: closing now may leave the speaker unusable.\n";

bool StopSignalled() {
    return interrupts != 0 || terminated != 0 || hungUp != 0;
}

void PickRegion(Wizard& wizard, TerminalView& view, LineReader& input) {
    wizard.OnRegionDropDown();
    if (StopSignalled()) return;  // the region question gave way to a signal: act on it first
    std::string list = "Region:\n";
    for (int i = 0; i < 3; ++i)
        list += "  " + std::to_string(i + 1) + ")" + kRegionPickerEntries[i] +
                (wizard.pickerIndex.load() == i ? "   (selected)" : "") + "\n";
    view.Print(list + "Pick 1 to 3 (Enter keeps the selection): ");
    std::string line;
    LineReader::Result got;
    while ((got = input.Read(-1, line)) == LineReader::Result::Nothing)
        if (StopSignalled()) return;
    if (got != LineReader::Result::Line) return;
    if (line == "1" || line == "2" || line == "3") wizard.OnRegionChange(line[0] - '1');
}

// What a key line asks for beyond a button: a close to confirm.
enum class KeyOutcome { Done, ConfirmClose };

KeyOutcome HandleKey(Wizard& wizard, TerminalView& view, LineReader& input,
                     const std::string& line) {
    const std::string key = line.empty() ? "" : line.substr(0, 1);
    if (key == "n") {
        wizard.OnNext();
    } else if (key == "b") {
        wizard.OnBack();
    } else if (key == "u") {
        wizard.OnUpdate();
    } else if (key == "c" || key == "q") {
        if (UpdateRunning(wizard.currentPage())) {
            view.Print(std::string(kUnusableWarning) + "Close anyway? [y] Close   [Enter] Go on\n");
            return KeyOutcome::ConfirmClose;
        }
        wizard.OnClose();
    } else if (key == "l") {
        wizard.OnLink();
    } else if (key == "r" && wizard.currentPage() == WizardPage::VersionCompare) {
        PickRegion(wizard, view, input);
    } else if (!key.empty()) {
        view.PrintKeys(view.LastPage());
    }
    return KeyOutcome::Done;
}

// Nobody is left to answer: the input ended or the terminal was closed. Outside the update the
// wizard closes at once. During it the update goes on to its end: an alert that leads on (203's
// "Retry" starts the sweep) takes its right-hand button, one that would start over closes the run
// with that alert as its reason, and a final one ("Exit") closes as its button does. True once
// the wizard was asked to close.
bool CarryOnUnattended(Wizard& wizard, TerminalView& view) {
    if (!UpdateRunning(wizard.currentPage())) {
        wizard.OnClose();
        return true;
    }
    const std::optional<AlertRequest> alert = view.WaitingAlert();
    if (!alert) return false;
    if (AnswerForUser(*alert).closed) {
        wizard.OnClose();
        return true;
    }
    view.Print("   -> " + alert->okLabel + " (nobody is left to answer)\n");
    view.AnswerAlert("");
    return false;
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

// The folders the run writes through: never bare names in the current folder, nor a report
// through a state folder that is not this user's own private one. A status when refused.
std::optional<int> RefuseUnsafeFolders(const RunContext& context) {
    std::string folderError;
    if (CFirmwareDownloader::DefaultWorkingFolder(&folderError).empty()) {
        context.err << "tarn-update: working folder refused: " << folderError << "\n";
        return kExitFailed;
    }
    if (PrivateStateFolder(&folderError).empty()) {
        log::Error("state folder refused: {}", folderError);
        context.err << "tarn-update: state folder refused: " << folderError << "\n";
        return kExitFailed;
    }
    return std::nullopt;
}

// What the session talks to: the demo's simulated world, an outside emulator on a socket, or
// the real HID devices and network; `world` and `lan` keep them for the run. A status when
// they cannot be had.
std::optional<int> ChooseDevices(const RunContext& context, const DemoChoice& choice,
                                 SessionSetup& setup, std::unique_ptr<DemoWorld>& world,
                                 std::unique_ptr<LinuxNetworkFacts>& lan) {
    Config config = context.config;
    setup.clock = &context.clock;
    if (context.args.Has("--demo")) {
        world = std::make_unique<DemoWorld>(choice, context.clock);
        if (auto error = world->Start(config)) {
            log::Error("the demo could not start: {}", *error);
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
    return std::nullopt;
}

// The wizard in the terminal: its pages printed, lines read as keys, signals and the end of
// the input acted on, the report named at the end. Returns the exit status.
int RunWizardInTerminal(const RunContext& context, const SessionSetup& setup, bool yes) {
    WizardSession session(setup);
    if (!session.UsbStarted()) {
        log::Error("the HID transport could not be set up; no speaker will be found on USB");
        context.err << "tarn-update: the HID transport could not be set up; no speaker will be "
                       "found on USB\n";
    }
    LineReader input(STDIN_FILENO);
    TerminalView view(context.out, yes);
    view.SetNoticeStream(context.err);
    view.SetInputThread(std::this_thread::get_id());
    view.SetInput(input);
    view.SetInterrupted(StopSignalled);
    view.SetTerminal(&context.out == &std::cout && isatty(STDOUT_FILENO) == 1);
    view.Hold();  // the window opens on page 0 after showing page 1: only page 0 is printed
    session.Open(view);
    view.Release();
    Wizard& wizard = session.wizard();

    int seenShows = 0;
    bool asked = false;       // a close waits for its confirmation (Ctrl-C or "c")
    bool unattended = false;  // the input ended or the terminal was closed
    while (!view.Closed()) {
        if (CloseDemanded()) {
            wizard.OnClose();
            break;
        }
        if ((hungUp || input.Ended()) && !unattended) {
            unattended = true;
            if (UpdateRunning(wizard.currentPage()))
                log::Info("the {} during the update: it goes on to its end",
                          hungUp ? "terminal was closed" : "input ended");
        }
        if (unattended) {
            if (CarryOnUnattended(wizard, view)) break;
            context.clock.Sleep(Clock::Millis(20));
            continue;
        }
        if (interrupts == 1 && !asked) {
            asked = true;
            view.Print(std::string("\n") +
                       (UpdateRunning(wizard.currentPage()) ? kUnusableWarning : "") +
                       "Press Ctrl-C again to close the update tool, or Enter to go on.\n");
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
        // Waits for a line, a new page or the close, or a signal: nothing to look at meanwhile.
        const LineReader::Result got =
            input.Read(-1, line, {signalWakeRead, view.ChangeDescriptor()});
        if (got != LineReader::Result::Line) continue;  // the end of input is looked at above
        if (asked) {
            // The line answers the question: "y" closes, anything else goes on.
            asked = false;
            interrupts = 0;
            if (line == "y" || line == "Y") {
                wizard.OnClose();
                break;
            }
            view.Print("Going on.\n");
            view.PrintWaitingPrompt();  // the alert still waits for its answer
            continue;
        }
        if (view.AlertWaiting())
            view.AnswerAlert(line);
        else if (HandleKey(wizard, view, input, line) == KeyOutcome::ConfirmClose)
            asked = true;
    }
    const int status = StatusOfRun(view, wizard);
    session.Close();
    TellWhereTheReportIs(context.out, context.err, session.report());
    if (status != 0 && !log::FilePath().empty())
        context.out << "The log with the reasons: " << log::FilePath() << "\n";
    return status;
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
    if (auto refused = RefuseUnsafeFolders(context)) return *refused;

    const bool yes = context.args.Has("--yes");
    SessionSetup setup;
    std::unique_ptr<DemoWorld> world;
    std::unique_ptr<LinuxNetworkFacts> lan;
    if (auto failed = ChooseDevices(context, choice, setup, world, lan)) return *failed;

    // A second Ctrl-C, SIGTERM and a closed terminal close the wizard as its close button does,
    // so the report is still written.
    CatchInterrupt();
    if (!context.args.Has("--cli")) {
#ifdef TARN_WITH_WINDOW
        if (DisplayAvailable())
            return RunWizardInWindow(context, setup, yes, signalWakeRead, [](WizardPage page) {
                // The window asks nothing of its own for Ctrl-C. A closed terminal during the
                // update is no request to stop: the window's user is still there to decide.
                if (hungUp != 0 && UpdateRunning(page)) hungUp = 0;
                return interrupts != 0 || terminated != 0 || hungUp != 0;
            });
        context.err << "tarn-update: no display; the wizard runs in the terminal\n";
#else
        context.err << "tarn-update: built without the window; the wizard runs in the terminal\n";
#endif
    }
    return RunWizardInTerminal(context, setup, yes);
}

}  // namespace tarn
