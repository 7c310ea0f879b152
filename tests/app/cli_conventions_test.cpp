// The program's --help, --version and usage errors, as a shell user sees them: which stream,
// which exit status, which first line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <thread>

#include "tests/support/temp_folder.h"

// POSIX leaves this declaration to the program. RunProgram starts from these variables when it
// builds the child's environment.
extern char** environ;

namespace tarn {
namespace {

// The exit status stays -1 when the program could not be started or was ended by a signal, so it
// cannot be confused with a real exit status of 0 to 255.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with no settings file of the machine's: the user's and the system-wide
// config folders point into a fresh folder, unless `env` ("NAME=value") names them.
RunResult RunProgram(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
    testing::TempFolder folder;
    const std::string outPath = folder.File("out"), errPath = folder.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child only. Standard input is empty, so a read from it ends at once.
    // The two output streams go to separate files, which a test can check apart and which, unlike
    // a pipe, need no reader while waitpid blocks.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    // The first word is also the path posix_spawn runs; it is used as given, without a search
    // through PATH.
    std::vector<std::string> words = {TARN_UPDATE_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // argv holds pointers into the strings of `words`, so that vector must not change from here
    // until the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> given = {"XDG_CONFIG_HOME=" + folder.Path(),
                                      "XDG_CONFIG_DIRS=" + folder.File("none")};
    given.insert(given.end(), env.begin(), env.end());
    // Keyed by variable name so that each name reaches the child once. Entries are laid down in
    // rising priority: the inherited environment, then the two folders, then `env`. With
    // XDG_CONFIG_HOME in all three, the one from `env` remains.
    std::map<std::string, std::string> byName;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        byName[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : given) byName[entry.substr(0, entry.find('='))] = entry;
    std::vector<char*> envp;
    envp.reserve(byName.size() + 1);
    // These pointers lead into the map's own strings, hence the reference in the loop; a copy
    // would be gone before the spawn.
    for (auto& [name, entry] : byName) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // WEXITSTATUS means something only after a normal exit, so a crash is reported as -1 and
        // fails every status check below.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = testing::ReadFile(outPath);
    result.err = testing::ReadFile(errPath);
    return result;
}

TEST(CliConventions, VersionAndHelpGoToStandardOutputAndSucceed) {
    RunResult version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
              std::string("tarn-update ") + TARN_VERSION);
    EXPECT_NE(version.out.find("\nCopyright (C) "), std::string::npos);
    EXPECT_EQ(version.err, "");

    // The first element spells out its type because the loop cannot deduce one from nested braces
    // alone. Help must work in its short form and after a command as well.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"check", "--help"}, {"flash", "--help"}}) {
        SCOPED_TRACE(args.back());
        RunResult help = RunProgram(args);
        EXPECT_EQ(help.status, 0);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(help.out.rfind("Usage: tarn-update ", 0), 0u);
        EXPECT_NE(help.out.find("--version"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
}

// Each case must fail with status 2, leave standard output empty, begin its message with the
// program's name and end it with the pointer to --help. What lies between is not compared here.
TEST(CliConventions, UsageErrorsPointToHelpOnStandardErrorWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--no-such-option"},
        {"no-such-command"},
        {"check", "--region"},               // value missing
        {"devices", "--region", "1"},        // an option of another command
        {"check", "--time-scale", "0"},      // out of range
        {"check", "--wifi-port", "eighty"},  // a setting of the wrong type
        {"flash", "--demo"},                 // neither image given
        {"--version=1"},                     // a flag with a value
        {"check", "check"},                  // an operand of a command that takes none
        {"download"},                        // a command without its operand
        {"download", "a", "b"},              // and with two
        {"check", "--firmware-dir", "/nonexistent/fw"},
        {"check", "--firmware-dir", "/tmp", "--manifest-url", "http://127.0.0.1:9/m"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        RunResult run = RunProgram(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tarn-update: ", 0), 0u) << run.err;
        const std::string tail = "Try 'tarn-update --help' for more information.\n";
        // Must stop the test when the text is too short: the subtraction below is unsigned, so 10
        // - 47 would wrap to a huge position and substr would throw.
        ASSERT_GE(run.err.size(), tail.size());
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail);
    }
}

// The option comes last on the command line, so its value is missing; the message has to say that
// a FILE belongs there.
TEST(CliConventions, FlashNamesTheValueItsOptionsTake) {
    for (const char* option : {"--mcu", "--dsp"}) {
        SCOPED_TRACE(option);
        RunResult run = RunProgram({"flash", option});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(std::string("tarn-update: option '") + option +
                               "' requires an argument (FILE)\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST(CliConventions, FlashRefusesANonImageBeforeLookingForTheSpeaker) {
    testing::TempFolder folder;
    const std::string empty = folder.Write("empty.bin", "");
    // An empty file, a folder and a device that never reaches its end: reading the last one until
    // end of file would never finish. The elements must share one type for the loop, hence the
    // explicit std::string.
    for (const std::string& file : {empty, folder.Path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        RunResult run = RunProgram({"flash", "--mcu", file});
        // Status 1, not 2: the command line is well formed and it is the file that is refused.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("tarn-update: " + file + ": "), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Update finished"), std::string::npos) << run.out;
    }
}

// An administrator's files under $XDG_CONFIG_DIRS, the user's file and the options, merged key
// by key with the later winning, and --show-config naming where each value came from.
class SettingsSources : public ::testing::Test {
  protected:
    // The keys overlap on purpose. wifiModulePort is in both system files (81 must beat 8080),
    // supportEmail is in a system file and the user's, while manifestUrl and cookie are only in
    // the lowest file and must still come through. other.json lies outside the searched folders
    // and counts only when named by --config.
    void SetUp() override {
        high = home.Write("high/tarn-update/config.json",
                          R"({"wifiModulePort": 81, "supportEmail": "admin@example.org"})");
        low = home.Write("low/tarn-update/config.json",
                         R"({"manifestUrl": "http://vendor.example/m.json", "wifiModulePort": 8080,
                             "cookie": "sid=s3cret"})");
        user = home.Write("user/tarn-update/config.json", R"({"supportEmail": "me@example.org"})");
        other = home.Write("other.json", R"({"productPage": "https://other.example/"})");
    }
    std::vector<std::string> Env() const {
        // The most important folder first; a relative entry is ignored.
        return {"XDG_CONFIG_DIRS=" + home.File("high") + ":relative:" + home.File("low") + "/",
                "XDG_CONFIG_HOME=" + home.File("user")};
    }

    testing::TempFolder home;
    std::string high, low, user, other;
};

// One run covers every kind of source: built-in value, both system files, the user's file and an
// option, which is named as it was typed.
TEST_F(SettingsSources, ShowConfigNamesTheSourceOfEachValue) {
    RunResult run = RunProgram({"--show-config", "--page-timeout-ms", "5000"}, Env());
    ASSERT_EQ(run.status, 0) << run.err;
    // The columns are compared to the space. The cookie keeps its name but not its value. The last
    // entry spans four lines, so it also fixes the order of the files and leaves no room for the
    // relative folder among them.
    const std::string expected[] = {
        "  manifestUrl            http://vendor.example/m.json  (" + low + ")\n",
        "  productPage            https://www.example.com/tarn-wireless  (built-in)\n",
        "  supportEmail           me@example.org  (" + user + ")\n",
        "  cookie                 sid=<hidden>  (" + low + ")\n",
        "  wifiModulePort         81  (" + high + ")\n",
        "  httpPageTimeoutMs      5000  (--page-timeout-ms)\n",
        "Files read, lowest first:\n  " + low + "\n  " + high + "\n  " + user + "\n",
    };
    for (const std::string& line : expected)
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    // Looks through the whole output, in case the value appears somewhere other than the cookie's
    // line.
    EXPECT_EQ(run.out.find("s3cret"), std::string::npos) << "the cookie's value is shown";
    EXPECT_EQ(run.err, "");
}

// With the user's file replaced, supportEmail falls back to the administrator's address, while the
// system files still count: manifestUrl comes from the low one.
TEST_F(SettingsSources, ConfigOptionTakesThePlaceOfTheUsersFileOnly) {
    RunResult run = RunProgram({"--show-config", "--json", "--config", other}, Env());
    ASSERT_EQ(run.status, 0) << run.err;
    Json::Value shown;
    ASSERT_TRUE(Json::Reader().parse(run.out, shown)) << run.out;
    const Json::Value& settings = shown["settings"];
    EXPECT_EQ(settings["productPage"]["value"].asString(), "https://other.example/");
    EXPECT_EQ(settings["productPage"]["from"].asString(), other);
    EXPECT_EQ(settings["supportEmail"]["value"].asString(), "admin@example.org");
    EXPECT_EQ(settings["manifestUrl"]["from"].asString(), low);
    EXPECT_EQ(settings["httpStallTimeoutMs"]["from"].asString(), "built-in");
    // Low, high and the --config file make three, lowest first, so the replacement sits at index
    // 2, where the user's file would be. The count is asserted before that index is used.
    ASSERT_EQ(shown["files"].size(), 3u);
    EXPECT_EQ(shown["files"][2]["path"].asString(), other);
    EXPECT_TRUE(shown["files"][2]["present"].asBool());
}

TEST_F(SettingsSources, ABadSystemFileStopsTheToolNamingFileAndKey) {
    // Overwrites the high file from SetUp with a port of the wrong type; Env() still points at it.
    home.Write("high/tarn-update/config.json", R"({"wifiModulePort": "eighty"})");
    RunResult run = RunProgram({"check", "--demo"}, Env());
    EXPECT_EQ(run.status, 2);
    // The whole text is compared, so nothing may follow the message, not even the pointer to
    // --help that command line errors end with.
    EXPECT_EQ(run.err, "tarn-update: settings: " + high +
                           ": key \"wifiModulePort\": must be a whole number\n");
    // The key comes from the file: it reaches the terminal inert.
    home.Write("high/tarn-update/config.json", R"({"x\u001b]0;owned\u0007": 1})");
    run = RunProgram({"check", "--demo"}, Env());
    // JSON decodes the key's escapes to the control characters ESC and BEL, which a terminal would
    // obey as a command to set its title. The message must spell them out instead, ESC as the four
    // characters \x1b.
    EXPECT_EQ(run.err, "tarn-update: settings: " + high +
                           ": key \"x\\x1b]0;owned\\x07\": unknown setting\n");
}

// Started from a GNOME session's menu there are no proxy variables: the proxy comes from the
// desktop's settings (here GSettings' keyfile backend, as GNOME keeps them), through libproxy.
TEST(DesktopProxy, TheSessionsProxyCarriesTheManifestFetch) {
    // Plays the proxy: it answers any GET with a manifest itself and forwards nothing, noting the
    // target it was asked for.
    httplib::Server proxy;
    std::string seenTarget;
    proxy.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        seenTarget = req.target;
        res.set_content(R"({"MCU_FW": {"version": 124, "size": 1, "url": "http://x.invalid/m"}})",
                        "application/json");
    });
    // Binding comes before the thread starts, because the chosen port has to be written into the
    // desktop settings below.
    const int port = proxy.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { proxy.listen_after_bind(); });
    while (!proxy.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    testing::TempFolder session;
    // The keyfile backend looks for this path under XDG_CONFIG_HOME, which is why `env` points
    // that variable at the session folder.
    session.Write("glib-2.0/settings/keyfile",
                  "[system/proxy]\nmode='manual'\n\n"
                  "[system/proxy/http]\nhost='127.0.0.1'\nport=" +
                      std::to_string(port) + "\n");
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + session.Path(),
                                    "GSETTINGS_BACKEND=keyfile", "DESKTOP_SESSION=gnome",
                                    "XDG_CURRENT_DESKTOP=GNOME"};
    // RunProgram can replace an inherited variable but not remove it, so proxy variables of the
    // machine running the test are overwritten with empty values.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        env.push_back(std::string(name) + "=");
    // The name is never resolved here: only the proxy sees it.
    const RunResult run =
        RunProgram({"check", "--manifest-url", "http://content.invalid/m.json", "--mcu", "1.0.0",
                    "--dsp", "1.0.0", "--wifi", "1.0.0", "--region", "0"},
                   env);
    // Stopping the server makes listen_after_bind return, which lets the join finish. After the
    // join, seenTarget can be read without a lock, as the thread that writes it has ended.
    proxy.stop();
    serving.join();
    EXPECT_EQ(run.status, 0) << run.err;
    // A client sends the full URL as the target only when it talks to a proxy; a web server would
    // be asked for /m.json.
    EXPECT_EQ(seenTarget, "http://content.invalid/m.json");
    // The manifest's version 124 is shown as 1.2.4, so the proxy's answer was read and used.
    EXPECT_NE(run.out.find("MCU_FW      1.2.4"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tarn
