#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "network/ipv4.h"

extern char** environ;

namespace tarn::testing {

// A private two-host LAN made of network namespaces: a "pc" namespace for the tool and a
// "speaker" namespace for the simulated module, joined by a veth pair on 10.213.N.0/24. The
// speaker's interface carries a MAC of the modules' prefix. Nothing leaves the machine; both
// namespaces are deleted at the end. The calling thread can enter the pc namespace.
class NetnsLan {
  public:
    static constexpr const char* kSpeakerMac = "84:17:15:00:2a:6b";

    NetnsLan() {
        const std::string id = std::to_string(getpid());
        pc_ = "tarnpc" + id;
        speaker_ = "tarnspk" + id;
        pcLink_ = "tvp" + id;
        speakerLink_ = "tvs" + id;
        prefix_ = "10.213." + std::to_string(getpid() % 250) + ".";
    }
    ~NetnsLan() { TearDown(); }
    NetnsLan(const NetnsLan&) = delete;
    NetnsLan& operator=(const NetnsLan&) = delete;

    // Builds the LAN; returns an empty text or the reason it cannot be built.
    std::string SetUp() {
        if (geteuid() != 0) return "network namespaces need root";
        if (Run({"ip", "netns", "add", pc_}) != 0) return "cannot create a network namespace";
        created_ = true;
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "netns", "add", speaker_},
            {"ip", "link", "add", pcLink_, "netns", pc_, "type", "veth", "peer", "name",
             speakerLink_, "netns", speaker_},
            {"ip", "-n", speaker_, "link", "set", speakerLink_, "address", kSpeakerMac},
            {"ip", "-n", pc_, "addr", "add", Pc() + "/24", "dev", pcLink_},
            {"ip", "-n", speaker_, "addr", "add", Address(50) + "/24", "dev", speakerLink_},
            {"ip", "-n", pc_, "link", "set", "lo", "up"},
            {"ip", "-n", speaker_, "link", "set", "lo", "up"},
            {"ip", "-n", pc_, "link", "set", pcLink_, "up"},
            {"ip", "-n", speaker_, "link", "set", speakerLink_, "up"},
            // A new namespace starts with the kernel's "1 0", which refuses datagram ICMP to
            // everyone; a desktop's init system opens it to every group, as here.
            {"ip", "netns", "exec", pc_, "sysctl", "-q", "-w",
             "net.ipv4.ping_group_range=0 2147483647"},
        };
        for (const auto& step : steps)
            if (Run(step) != 0) return "cannot set up the namespaces: " + step[3];
        return {};
    }

    void TearDown() {
        StopModule();
        LeavePc();
        if (created_) {
            Run({"ip", "netns", "del", pc_});
            Run({"ip", "netns", "del", speaker_});
            created_ = false;
        }
    }

    // Moves the calling thread (and the threads and programs it starts later) into "pc".
    bool EnterPc() {
        if (originalNs_ < 0) originalNs_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = open(("/var/run/netns/" + pc_).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        return ok;
    }

    // Moves the calling thread into "speaker", for a thread of its own that makes a server
    // there (its sockets stay in that namespace) and ends without leaving it.
    bool EnterSpeaker() {
        const int fd = open(("/var/run/netns/" + speaker_).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        return ok;
    }

    void LeavePc() {
        if (originalNs_ >= 0) {
            setns(originalNs_, CLONE_NEWNET);
            close(originalNs_);
            originalNs_ = -1;
        }
    }

    // Runs the module simulator program in the speaker namespace at `address`, port 80, and
    // waits until it accepts connections (the calling thread must be in "pc").
    bool StartModule(const std::string& simPath, const std::string& address,
                     const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {"ip",    "netns",  "exec", speaker_, simPath,     "--bind",
                                         address, "--port", "80",   "--name", "Tarn Netns"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        modulePid_ = Spawn(argv);
        if (modulePid_ < 0) return false;
        for (int i = 0; i < 500; ++i) {
            if (CanConnect(address, 80, 100)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void StopModule() {
        if (modulePid_ > 0) {
            kill(modulePid_, SIGTERM);
            waitpid(modulePid_, nullptr, 0);
            modulePid_ = -1;
        }
    }

    // Gives the speaker's interface another address of the subnet instead of its own.
    bool MoveSpeaker(int from, int to) {
        return Run({"ip", "-n", speaker_, "addr", "del", Address(from) + "/24", "dev",
                    speakerLink_}) == 0 &&
               Run({"ip", "-n", speaker_, "addr", "add", Address(to) + "/24", "dev",
                    speakerLink_}) == 0;
    }

    // A neighbour the pc believes in but that never answers: packets to it are lost.
    bool AddSilentNeighbour(int host, const std::string& mac) {
        return Run({"ip", "-n", pc_, "neigh", "replace", Address(host), "lladdr", mac, "nud",
                    "permanent", "dev", pcLink_}) == 0;
    }

    // Forgets what the pc learnt about its neighbours (as if their entries had expired).
    bool FlushPcNeighbours() {
        return Run({"ip", "-n", pc_, "neigh", "flush", "dev", pcLink_}) == 0;
    }

    // Adds `count` neighbours in the stale state outside the LAN's subnet: they crowd the
    // pc's neighbour table the way devices that have left the network do.
    bool AddStaleNeighbours(int count) {
        const std::string path = "/tmp/tarn-neigh-" + pc_ + ".batch";
        {
            std::ofstream batch(path);
            for (int i = 0; i < count; ++i) {
                char mac[32];
                std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i / 256, i % 256);
                batch << "neigh replace 198.18." << i / 250 << "." << 1 + i % 250 << " lladdr "
                      << mac << " nud stale dev " << pcLink_ << "\n";
            }
        }
        const bool ok = Run({"ip", "-n", pc_, "-batch", path}) == 0;
        std::remove(path.c_str());
        return ok;
    }

    // Drops the pc's entry of one host, as the kernel does with stale entries of a crowded
    // table.
    bool ForgetPcNeighbour(int host) {
        return Run({"ip", "-n", pc_, "neigh", "del", Address(host), "dev", pcLink_}) == 0;
    }

    // Refuses datagram ICMP to every group in the pc namespace, as the kernel's default does.
    bool RefuseDatagramIcmp() { return PcSysctl("net.ipv4.ping_group_range=1 0"); }
    bool AllowDatagramIcmp() { return PcSysctl("net.ipv4.ping_group_range=0 2147483647"); }

    // How long the pc waits for each ARP answer (the kernel's default is 1000 ms).
    bool SetArpRetransMs(int ms) {
        return PcSysctl("net.ipv4.neigh." + pcLink_ + ".retrans_time_ms=" + std::to_string(ms));
    }

    std::string Prefix() const { return prefix_; }
    std::string PcLink() const { return pcLink_; }
    std::string Address(int host) const { return prefix_ + std::to_string(host); }
    std::string Pc() const { return Address(1); }

    static int Run(const std::vector<std::string>& argv) {
        const pid_t pid = Spawn(argv);
        if (pid < 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) < 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    bool PcSysctl(const std::string& setting) {
        return Run({"ip", "netns", "exec", pc_, "sysctl", "-q", "-w", setting}) == 0;
    }

    static pid_t Spawn(const std::vector<std::string>& argv) {
        std::vector<char*> pointers;
        pointers.reserve(argv.size() + 1);
        for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    std::string pc_, speaker_, pcLink_, speakerLink_, prefix_;
    bool created_ = false;
    int originalNs_ = -1;
    pid_t modulePid_ = -1;
};

}  // namespace tarn::testing
