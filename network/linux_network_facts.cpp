/*
 * Answers questions about the local network: which addresses reply to echo requests, which
 * neighbours the kernel knows and which IPv4 address this machine has. PingEach tries a datagram
 * ICMP socket first and turns to ping processes when OpenEcho returns null. Both ways end in ping
 * summary text that Read evaluates, so callers get results of the same form. Addresses are checked
 * as dotted IPv4 before they reach a socket or a command line.
 */
#include "network/linux_network_facts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/log.h"
#include "network/console_command.h"
#include "network/icmp_echo.h"
#include "network/ipv4.h"
#include "network/neighbour_table.h"
#include "network/tool_output.h"

namespace tarn {
namespace {

// Fixed to three decimals, the form the ping options get: 0.2 becomes "0.200".
std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

// The caller must have checked the address. With -q ping prints only its summary, which is all
// that Read evaluates; -n avoids name lookups that could delay the end. Two echoes with the
// default options give -c 2 -i 1.000 -W 1.000.
std::vector<std::string> LinuxNetworkFacts::PingArgv(const std::string& address, int echoes) const {
    return {"ping",
            "-n",
            "-q",
            "-c",
            std::to_string(echoes),
            "-i",
            Seconds(options_.echoIntervalS),
            "-W",
            Seconds(options_.replyWaitS),
            address};
}

// Leaves startError and stopped at their defaults; only the process path has values for them and
// fills them in afterwards.
NetworkFacts::PingResult LinuxNetworkFacts::Read(const std::string& output, int echoes) {
    PingResult result;
    result.output = output;
    result.allAnswered = PingSummaryShowsAllAnswers(output, echoes);
    result.anyAnswered = PingSummaryShowsAnAnswer(output);
    return result;
}

std::unique_ptr<IcmpEcho> LinuxNetworkFacts::OpenEcho() {
    int error = 0;
    std::unique_ptr<IcmpEcho> echo = IcmpEcho::Open(error);
    // lastWay_ starts as kNone, so the first call logs as well. The exchange is atomic, so of
    // several threads meeting the same change only one reports it.
    const EchoWay way = echo ? EchoWay::kDatagramIcmp : EchoWay::kPingProcesses;
    // Said once for each change of way, not for every ping.
    if (lastWay_.exchange(way) == way) return echo;
    const std::string reason = std::error_code(error, std::system_category()).message();
    if (echo)
        log::Info("echo requests: from the process on a datagram ICMP socket");
    else if (IcmpEcho::IsRefusal(error))
        log::Warn(
            "echo requests: datagram ICMP refused ({}; see net.ipv4.ping_group_range), "
            "falling back to ping processes",
            reason);
    else
        log::Warn("echo requests: no datagram ICMP socket ({}), falling back to ping processes",
                  reason);
    return echo;
}

NetworkFacts::PingResult LinuxNetworkFacts::Ping(const std::string& address, int echoes) {
    PingResult result;
    // Relies on the callback having run before PingEach returns, since it writes to a local. A
    // rejected address leaves the default result.
    PingEach({address}, echoes, [&](std::size_t, const PingResult& r) { result = r; });
    return result;
}

// Rejected addresses are reported first, during the check, and the others as they end, so the
// callbacks do not follow the order of the list; the index tells which address is meant.
void LinuxNetworkFacts::PingEach(const std::vector<std::string>& addresses, int echoes,
                                 const PingDone& done) {
    std::unique_ptr<IcmpEcho> echo = OpenEcho();
    if (!echo) {
        PingEachByProcesses(addresses, echoes, done);
        return;
    }
    std::vector<in_addr_t> targets;
    std::vector<std::size_t> indexOf;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        in_addr parsed{};
        // An echo count below 1 is turned away here because EchoEach would raise it to 1 and send
        // a request nobody asked for.
        if (!IsDottedIpv4(addresses[i]) || echoes < 1 ||
            inet_pton(AF_INET, addresses[i].c_str(), &parsed) != 1) {
            done(i, {});
            continue;
        }
        targets.push_back(parsed.s_addr);
        // Grows in step with targets. If the second of three addresses is malformed, indexOf is
        // {0, 2}, and the tally for target 1 is reported as index 2.
        indexOf.push_back(i);
    }
    const IcmpEcho::Timing timing{echoes, options_.echoIntervalS, options_.replyWaitS};
    echo->EchoEach(targets, timing, [&](std::size_t k, const EchoTally& tally) {
        const std::string& address = addresses[indexOf[k]];
        // The tally is written out as ping summary text and read back, so the same tests decide
        // for both ways of sending.
        done(indexOf[k], Read(FormatPingSummary(address, tally), echoes));
    });
}

void LinuxNetworkFacts::PingEachByProcesses(const std::vector<std::string>& addresses, int echoes,
                                            const PingDone& done) {
    // Only checked addresses reach a command line; the others end at once unanswered.
    std::vector<std::vector<std::string>> argvs;
    std::vector<std::size_t> indexOf;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (!IsDottedIpv4(addresses[i]) || echoes < 1) {
            done(i, {});
            continue;
        }
        argvs.push_back(PingArgv(addresses[i], echoes));
        indexOf.push_back(i);
    }
    // Each program gets its echoes' time and some more for starting on a loaded machine; one
    // that hangs past that is stopped instead of holding the caller.
    const double seconds = (echoes - 1) * options_.echoIntervalS + options_.replyWaitS + 3.0;
    // Four echoes 1 s apart with a 1 s wait give 3 + 1 + 3 = 7 s, so 7000 ms.
    const auto deadline = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    int notStarted = 0, stopped = 0, startError = 0;
    RunConsoleCommandsTogether(argvs, deadline, [&](std::size_t k, const ConsoleRun& run) {
        PingResult result = Read(run.output, echoes);
        result.startError = run.startError;
        result.stopped = run.stopped;
        // Keeps the last error seen; the batch warning names that one for all programs that did
        // not start.
        if (run.startError != 0) startError = run.startError;
        notStarted += run.startError != 0;
        stopped += run.stopped;
        done(indexOf[k], result);
    });
    // Said once for the batch, not for each address.
    if (notStarted > 0)
        log::Warn("ping could not be started for {} of {} addresses: {}", notStarted, argvs.size(),
                  std::error_code(startError, std::system_category()).message());
    if (stopped > 0)
        log::Warn("ping did not end within {} s for {} of {} addresses; stopped",
                  std::lround(seconds), stopped, argvs.size());
}

std::vector<NeighbourEntry> LinuxNetworkFacts::Neighbours() {
    // A table that was read is returned as it is, even without entries; only a failed read leads
    // to the file.
    if (auto table = ReadNeighbourTable()) return *std::move(table);
    log::Debug("neighbour table: rtnetlink did not answer, reading {}", options_.arpPath);
    std::ifstream in(options_.arpPath);
    std::stringstream text;
    // If the file cannot be opened nothing is copied, and ReadProcNetArp gets an empty text.
    text << in.rdbuf();
    return ReadProcNetArp(text.str());
}

std::string LinuxNetworkFacts::ArpTableText() {
    // Without a usable interface the own address is empty, and the table is formatted all the
    // same.
    return FormatArpTable(OwnIpv4(), Neighbours());
}

std::string LinuxNetworkFacts::IpconfigText() {
    return FormatIpconfig(OwnIpv4());
}

void LinuxNetworkFacts::SendEcho(const std::string& address) {
    in_addr parsed{};
    // A malformed address is dropped silently; the function has no result to report it with.
    if (!IsDottedIpv4(address) || inet_pton(AF_INET, address.c_str(), &parsed) != 1) return;
    if (std::unique_ptr<IcmpEcho> echo = OpenEcho()) {
        // The socket closes on return, so an answer is not read. A failed send is ignored and does
        // not lead to the ping process.
        echo->SendOne(parsed.s_addr);
        return;
    }
    // Nobody waits for this process; -c 1 and -W make it end by itself.
    StartDetachedCommand(
        {"ping", "-n", "-q", "-c", "1", "-W", Seconds(options_.replyWaitS), address});
}

std::string LinuxNetworkFacts::OwnIpv4() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string found;
    // The loop stops at the first address found, so with several interfaces the order of the
    // system's list decides.
    for (ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
        // getifaddrs leaves ifa_addr null for an interface without an address, so this test must
        // come before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) found = text;
    }
    // The list belongs to the caller of getifaddrs. The loop therefore ends through found instead
    // of returning, and found holds its own copy of the text.
    freeifaddrs(list);
    return found;
}

}  // namespace tarn
