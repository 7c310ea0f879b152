// The wizard as a user starts it: tarn-update --cli --demo --yes, as a process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/wizard_e2e/wizard_fixture.h"
#include "wizard/single_instance.h"

namespace tarn::testing {
namespace {

// A status of -1 stands for a process that did not exit by itself, so it cannot be confused with
// an exit code, which is 0 or more.
struct ProcessResult {
    int status = -1;
    std::string output;
};

// Runs the tool with its folders inside `home` (data, cache, config, runtime, state), through
// the shell words of `wrapper` when given (which end in one that runs "$@").
ProcessResult RunTool(const TempFolder& home, const std::string& arguments,
                      const std::string& wrapper = "") {
    const std::string out = home.File("output.txt");
    const std::string command =
        wrapper + (wrapper.empty() ? "" : " ") + "env XDG_DATA_HOME=" + home.File("data") +
        " XDG_CACHE_HOME=" + home.File("cache") + " XDG_CONFIG_HOME=" + home.File("config") +
        " XDG_CONFIG_DIRS=" + home.File("etc") + " XDG_RUNTIME_DIR=" + home.File("run") +
        " XDG_STATE_HOME=" + home.File("state") + " " TARN_UPDATE_BINARY " " + arguments +
        " </dev/null >" + out + " 2>&1";
    ProcessResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.output = ReadFile(out);
    return result;
}

std::vector<std::string> Reports(const TempFolder& home) {
    std::vector<std::string> reports;
    std::error_code ignored;
    const std::string folder = home.File("state") + "/tarn-update";
    // With an error code the iterator does not throw on a missing folder but starts at its end,
    // giving an empty list. Tests that expect no report rely on this.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // Both conditions are needed, since the log lies in the same folder. The order of the
        // entries is unspecified, so reports[0] is only used once the size is known to be 1.
        if (name.rfind("TarnWirelessTemp", 0) == 0 && entry.path().extension() == ".json")
            reports.push_back(entry.path().string());
    }
    return reports;
}

TEST(WizardProcessTest, DemoWithYesCompletesAndWritesTheReport) {
    TempFolder home;
    // A report of an earlier version, where reports used to go: left as it is.
    std::filesystem::create_directories(home.File("data"));
    const std::string old = home.Write("data/TarnWirelessTemp 1- 2- 3- 4.json", "{}");
    const ProcessResult run = RunTool(home, "--cli --demo --yes --time-scale 20");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Update completed!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("100%"), std::string::npos);
    const auto reports = Reports(home);
    ASSERT_EQ(reports.size(), 1u) << run.output;
    EXPECT_NE(run.output.find("Report written to " + reports[0]), std::string::npos);
    EXPECT_NE(ReadFile(reports[0]).find("->Page_upgrade_over"), std::string::npos);
    EXPECT_EQ(ReadFile(old), "{}");
    // The log sits beside the report, and only this user may enter their folder. It tells
    // support which speaker, the versions before and after, where the list of firmware came
    // from and how each phase ended, in that order.
    const std::string log = ReadFile(home.File("state") + "/tarn-update/tarn-update.log");
    const std::string story[] = {
        std::string("speaker: \"Tarn Living Room\" at 127.0.0.1, MAC 84-17-15-00-2a-6b; ") +
            "master on USB, slave connected",
        "manifest: reading http://127.0.0.1:",
        std::string("installed: master MCU 1.0.0, DSP 1.0.0; slave MCU 1.0.0, DSP 1.0.0; ") +
            "Wi-Fi 1.2.0, region 1",
        "offered: MCU 1.0.1, DSP 1.0.1, Wi-Fi 1.2.1 (EU, UK and Japan); update mask 0x07",
        "download: every file needed is here and checked",
        "Wi-Fi update: the module took its image and restarts",
        "Wi-Fi update: the module is back after its restart",
        "master update: verified; the slave's update begins",
        "slave update: finished",
        std::string("update completed: master MCU 1.0.1 (was 1.0.0), DSP 1.0.1 (was 1.0.0); ") +
            "slave MCU 1.0.1 (was 1.0.0), DSP 1.0.1 (was 1.0.0); Wi-Fi 1.2.1 as the module " +
            "reports it (was 1.2.0)",
        "update report written to " + reports[0],
    };
    std::size_t at = 0;
    for (const std::string& line : story) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "not in the log, or out of order: " << line << "\n"
                                         << log;
    }
    EXPECT_EQ(std::filesystem::status(home.File("state") + "/tarn-update").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// The offline way: a folder saved by "download" serves a whole run in a network namespace
// with no route anywhere; a second download into it, and a tampered copy, are refused.
TEST(WizardProcessTest, ADownloadedFolderServesAnOfflineRun) {
    TempFolder home;
    const std::string folder = home.File("firmware");
    const ProcessResult saved = RunTool(home, "download --demo " + folder);
    ASSERT_EQ(saved.status, 0) << saved.output;
    EXPECT_NE(saved.output.find("Saved the manifest and 5 firmware files to " + folder),
              std::string::npos)
        << saved.output;
    const ProcessResult again = RunTool(home, "download --demo " + folder);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find(folder + ": the folder is not empty; nothing was saved"),
              std::string::npos)
        << again.output;

    if (geteuid() == 0) {
        // Only the loopback, which the simulated speakers use; no route leaves the namespace.
        const ProcessResult offline = RunTool(
            home, "--cli --demo --yes --time-scale 20 --firmware-dir " + folder,
            "unshare -n sh -c 'ip link set lo up && test -z \"$(ip route)\" && exec \"$@\"' sh");
        EXPECT_EQ(offline.status, 0) << offline.output;
        EXPECT_NE(offline.output.find("Update completed!"), std::string::npos) << offline.output;
        const std::string log = ReadFile(home.File("state") + "/tarn-update/tarn-update.log");
        EXPECT_NE(log.find("manifest and firmware files taken from the folder " + folder),
                  std::string::npos)
            << log;
    }

    home.Write("firmware/DSP_FW.bin", "tampered");
    const ProcessResult tampered = RunTool(home, "check --firmware-dir " + folder);
    EXPECT_EQ(tampered.status, 1);
    EXPECT_NE(tampered.output.find("the firmware folder " + folder + " is refused: " + folder +
                                   "/DSP_FW.bin was altered"),
              std::string::npos)
        << tampered.output;
}

// A run killed in the middle leaves what it had logged until then in the file.
TEST(WizardProcessTest, AKilledRunLeavesItsLinesInTheLog) {
    TempFolder home;
    const std::string logPath = home.File("state") + "/tarn-update/tarn-update.log";
    const std::string command =
        "exec env XDG_DATA_HOME=" + home.File("data") + " XDG_CACHE_HOME=" + home.File("cache") +
        " XDG_CONFIG_HOME=" + home.File("config") + " XDG_RUNTIME_DIR=" + home.File("run") +
        " XDG_STATE_HOME=" + home.File("state") +
        " " TARN_UPDATE_BINARY " --cli --demo --yes </dev/null >/dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // At the shipped pace the Wi-Fi page stands for many seconds: the run is in its middle,
    // past the last warning (which would flush a buffered file too).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFile(logPath).find("page 10 shown") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string log = ReadFile(logPath);
    for (const char* line :
         {" started: --cli --demo --yes", "speaker: \"Tarn", "installed: master MCU",
          "offered: ", "download: every file needed is here and checked", "page 10 shown"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(WizardProcessTest, AnErrorEndsWithTheStatusOfItsCode) {
    TempFolder home;
    const ProcessResult run =
        RunTool(home, "--cli --demo --yes --time-scale 20 --demo-fault tool-expired");
    // The exit status is shorter than the code shown to the user: 302 ends with 32, and 301 in the
    // second run ends with 31.
    EXPECT_EQ(run.status, 32) << run.output;
    EXPECT_NE(run.output.find("(Error code: 302)"), std::string::npos) << run.output;
    // Counted before the second run, which uses the same home and would add its own report.
    EXPECT_EQ(Reports(home).size(), 1u);

    const ProcessResult restart =
        RunTool(home, "--cli --demo --yes --time-scale 20 --demo-fault server-down");
    EXPECT_EQ(restart.status, 31) << restart.output;
}

// Traces for support: decoded USB frames of a demo flash, one line per HTTP request, and
// neither without its option.
TEST(WizardProcessTest, TracesShowDecodedFramesAndRequests) {
    TempFolder home;
    const std::string image = home.Write("mcu.bin", std::string(3000, '\x5a'));
    // Each case lists lines that must all appear and one text that must not. The first two turn on
    // one trace and look for the other; the third repeats the flash with -v alone, so frames in
    // the log could only come from a trace nobody asked for.
    const struct {
        std::string arguments;
        std::vector<std::string> shown;
        std::string absent;
    } cases[] = {
        {"flash --demo --time-scale 20 --mcu " + image + " -v --trace-usb",
         {"USB out: QueryVersions, len 3, checksum ok",
          "USB in: Versions (sub 0x01), len 10, "
          "checksum ok",
          "USB out: Data chunk 0, len 13, checksum ok"},
         "HTTP "},
        {"check --demo -v --trace-http",
         {"HTTP GET http://127.0.0.1:", "/UPfile/tarnwRemoteLink4.json -> 200 in "},
         "USB out"},
        {"flash --demo --time-scale 20 --mcu " + image + " -v", {"exit status 0"}, "USB out"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = RunTool(home, c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.output;
        for (const std::string& line : c.shown)
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
        EXPECT_EQ(run.output.find(c.absent), std::string::npos) << c.arguments;
    }
}

TEST(WizardProcessTest, SecondInstanceSaysSoAndEndsWithZero) {
    TempFolder home;
    // This process plays the first instance: it holds the lock the tool takes.
    std::filesystem::create_directories(home.File("run") + "/tarn-update");
    ASSERT_TRUE(HoldSingleInstanceLock(home.File("run") + "/tarn-update/instance.lock"));
    const ProcessResult second = RunTool(home, "--cli --demo --yes --time-scale 20");
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.output.find(kSecondInstanceMessage), std::string::npos) << second.output;
    EXPECT_TRUE(Reports(home).empty());

    // The commands that reach the speaker refuse too, and their refusal is in the log.
    const std::string image = home.Write("mcu.bin", std::string(4096, 'm'));
    for (const std::string& command : {std::string("devices"), "flash --mcu " + image}) {
        SCOPED_TRACE(command);
        const ProcessResult refused = RunTool(home, command);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.output.find(std::string("tarn-update: ") + kSecondInstanceMessage),
                  std::string::npos)
            << refused.output;
        const std::string log = ReadFile(home.File("state") + "/tarn-update/tarn-update.log");
        const std::string name = command.substr(0, command.find(' '));
        EXPECT_NE(log.find(name + ": " + kSecondInstanceMessage), std::string::npos) << log;
    }
}

TEST(WizardProcessTest, UsageErrors) {
    TempFolder home;
    // Status 2 marks a bad command line, distinct from the 31 and 32 of failed updates. It covers
    // an unknown fault name here and, on the next line, a demo option without --demo.
    EXPECT_EQ(RunTool(home, "--cli --demo --demo-fault nonsense").status, 2);
    EXPECT_EQ(RunTool(home, "--cli --demo-outdated mcu").status, 2);
    // The demo's own manifest and another one: refused rather than one silently ignored.
    const ProcessResult both = RunTool(home, "--cli --demo --manifest-url http://127.0.0.1:9/m");
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.output.find("--manifest-url cannot be used with it"), std::string::npos)
        << both.output;
    // -v: the log on standard error as well.
    const ProcessResult verbose = RunTool(home, "check --demo -v");
    EXPECT_EQ(verbose.status, 0);
    // Output holds both streams, so the log line can be found here. It repeats the arguments as
    // they were given.
    EXPECT_NE(verbose.output.find("started: check --demo -v"), std::string::npos) << verbose.output;
    const ProcessResult help = RunTool(home, "--help");
    EXPECT_EQ(help.status, 0);
    // The help has to name the demo faults and the exit statuses, with 31 listed for error 301 as
    // in the test above.
    EXPECT_NE(help.output.find("module-lost"), std::string::npos);
    EXPECT_NE(help.output.find("  31  error 301"), std::string::npos);
}

}  // namespace
}  // namespace tarn::testing
