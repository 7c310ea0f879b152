#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace tarn::testing {

// A D-Bus daemon of the test's own, listening on a socket in `folder`; stopped by its pid.
class PrivateBus {
  public:
    explicit PrivateBus(const std::string& folder) : socket_(folder + "/bus") {
        const std::string config = folder + "/bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                 "Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/"
                                 "busconfig.dtd\">\n"
                                 "<busconfig><type>session</type>\n"
                                 "<listen>unix:path="
                              << socket_
                              << "</listen><auth>EXTERNAL</auth>\n"
                                 "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        std::string configArg = "--config-file=" + config;
        char* argv[] = {const_cast<char*>("dbus-daemon"), configArg.data(),
                        const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
        if (::posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return;
        }
        for (int i = 0; i < 500 && !Ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The daemon takes connections: its socket file appears at bind, a moment before it
    // listens, and a client that comes in between is refused.
    bool Ready() const {
        struct stat st {};
        if (pid_ <= 0 || ::stat(socket_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket_.size() >= sizeof address.sun_path) return false;
        socket_.copy(address.sun_path, socket_.size());
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) return false;
        const bool taken =
            ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return taken;
    }
    std::string Address() const { return "unix:path=" + socket_; }

  private:
    std::string socket_;
    pid_t pid_ = -1;
};

// A stand-in login manager on a bus: owns org.freedesktop.login1 and answers Manager.Inhibit
// with the write end of a pipe, keeping the read end to see when the caller lets go. With
// `refuse` it answers every call with an access error.
class FakeLogin1 {
  public:
    struct Call {
        std::string what, who, why, mode;
    };

    FakeLogin1(std::string address, bool refuse) : address_(std::move(address)), refuse_(refuse) {
        std::promise<bool> started;
        auto ready = started.get_future();
        thread_ = std::thread([this, &started] { Serve(started); });
        ok_ = ready.get();
    }
    ~FakeLogin1() {
        stop_.store(true);
        thread_.join();
        for (int fd : lockEnds_) ::close(fd);
    }

    bool Ok() const { return ok_; }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }

    // Locks handed out whose caller end is still open, once that count is `expected` or two
    // seconds have passed (a close reaches the pipe at once; this only absorbs scheduling).
    int HeldLocks(int expected) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (true) {
            int held = 0;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                for (int fd : lockEnds_) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 0) == 0 || !(p.revents & POLLHUP)) ++held;
                }
            }
            if (held == expected || std::chrono::steady_clock::now() >= end) return held;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  private:
    static int OnInhibit(sd_bus_message* m, void* self, sd_bus_error* error) {
        return static_cast<FakeLogin1*>(self)->Inhibit(m, error);
    }

    int Inhibit(sd_bus_message* m, sd_bus_error* error) {
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        if (int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode); r < 0) return r;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            calls_.push_back({what, who, why, mode});
        }
        if (refuse_)
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Permission denied");
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
        const int r = sd_bus_reply_method_return(m, "h", ends[1]);  // sends a copy
        ::close(ends[1]);
        std::lock_guard<std::mutex> guard(mutex_);
        lockEnds_.push_back(ends[0]);
        return r;
    }

    void Serve(std::promise<bool>& started) {
        static const sd_bus_vtable kManager[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogin1::OnInhibit,
                          SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        sd_bus* bus = nullptr;
        bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address_.c_str()) >= 0 &&
                  sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
                  sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", kManager, this) >= 0 &&
                  sd_bus_request_name(bus, "org.freedesktop.login1", 0) >= 0;
        started.set_value(ok);
        while (ok && !stop_.load()) {
            if (sd_bus_process(bus, nullptr) > 0) continue;
            sd_bus_wait(bus, 20000);
        }
        sd_bus_flush_close_unref(bus);
    }

    std::string address_;
    bool refuse_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<int> lockEnds_;
    std::thread thread_;
};

// The Python interpreter that has python-dbusmock, or empty when none does (the tests that need
// it are skipped then). "python3" first, then the system's own, which a shim may hide.
inline std::string DbusMockPython() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(python) + " -c 'import dbusmock' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    return {};
}

// A python-dbusmock service on the bus at `address`, made from `templateFile` (with its JSON
// `parameters`); it logs the calls it takes into `logFile`. Ready once its name is owned on the
// bus; stopped by its pid.
class DbusMock {
  public:
    DbusMock(const std::string& python, const std::string& address, const std::string& templateFile,
             const std::string& busName, const std::string& logFile,
             const std::string& parameters = "{}") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.emplace_back(*e);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {python,       "-m",         "dbusmock",     "--session",
                                         "--template", templateFile, "--parameters", parameters};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0) ready_ = WaitForOwner(address, busName);
    }
    ~DbusMock() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    bool Ready() const { return ready_; }

  private:
    // The mock is a Python program: its start is slow under load, hence the long bound.
    static bool WaitForOwner(const std::string& address, const std::string& busName) {
        sd_bus* bus = nullptr;
        bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                  sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
        bool owned = false;
        for (int i = 0; ok && !owned && i < 3000; ++i) {
            sd_bus_message* reply = nullptr;
            int has = 0;
            if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                   busName.c_str()) >= 0 &&
                sd_bus_message_read(reply, "b", &has) >= 0)
                owned = has != 0;
            sd_bus_message_unref(reply);
            if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sd_bus_flush_close_unref(bus);
        return owned;
    }

    pid_t pid_ = -1;
    bool ready_ = false;
};

// The desktop portal's Inhibit as the template `templateFile` (tests/common/portal_mock.py)
// makes it, with the requests it recorded read back over the bus.
class MockPortal {
  public:
    struct Request {
        std::string window;
        std::uint32_t flags = 0;
        std::string reason, handle;
        std::string state;  // "held", "closed" (Request.Close), "dropped" (the caller went)
    };

    MockPortal(const std::string& python, const std::string& templateFile,
               const std::string& address, const std::string& folder, bool refuse = false)
        : address_(address),
          mock_(python, address, templateFile, "org.freedesktop.portal.Desktop",
                folder + "/portal-mock.log", refuse ? R"({"refuse": true})" : "{}") {}

    bool Ready() const { return mock_.Ready(); }

    std::vector<Request> Requests() const {
        std::vector<Request> requests;
        sd_bus* bus = nullptr;
        sd_bus_message* reply = nullptr;
        if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address_.c_str()) >= 0 &&
            sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
            sd_bus_call_method(bus, "org.freedesktop.portal.Desktop",
                               "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Mock",
                               "Requests", nullptr, &reply, "") >= 0 &&
            sd_bus_message_enter_container(reply, 'a', "(susss)") >= 0) {
            const char *window = nullptr, *reason = nullptr, *handle = nullptr, *state = nullptr;
            std::uint32_t flags = 0;
            while (sd_bus_message_read(reply, "(susss)", &window, &flags, &reason, &handle,
                                       &state) > 0)
                requests.push_back({window, flags, reason, handle, state});
        }
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return requests;
    }

    // The states of the requests once the last one is `last`, or after two seconds: a Close or a
    // dropped connection reaches the mock a moment after the caller returns.
    std::vector<std::string> StatesOnceLastIs(const std::string& last) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (true) {
            std::vector<std::string> states;
            for (const Request& request : Requests()) states.push_back(request.state);
            if ((!states.empty() && states.back() == last) ||
                std::chrono::steady_clock::now() >= end)
                return states;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  private:
    std::string address_;
    DbusMock mock_;
};

// A test beside a mock service of python-dbusmock on a private bus of its own: skipped where
// dbus-daemon or python3-dbusmock is missing.
class MockServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "dbus-daemon is not installed: no private bus can be started";
        python_ = DbusMockPython();
        if (python_.empty()) GTEST_SKIP() << "python3-dbusmock is not installed";
        bus_ = std::make_unique<PrivateBus>(folder_.Path());
        ASSERT_TRUE(bus_->Ready()) << "the private bus did not start";
    }

    TempFolder folder_;
    std::string python_;
    std::unique_ptr<PrivateBus> bus_;
};

}  // namespace tarn::testing
