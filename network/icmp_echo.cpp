/*
 * Sends ICMP echo requests to a list of IPv4 addresses over one non-blocking socket and reports a
 * tally per address, on the calling thread. EchoEach cuts the list into blocks and runs an
 * EchoRound for each, one after another. A round loops: send what is due, sleep in poll until the
 * next due time or an arrival, then read the error queue, the replies and the failed neighbours.
 * All these paths end a target through Finish, which alone calls the caller's callback, so a
 * target is reported once.
 */
#include "network/icmp_echo.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "network/neighbour_events.h"

namespace tarn {
namespace {

using Steady = std::chrono::steady_clock;

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kPayloadBytes = 56;  // as "ping" sends, so the lines read alike
// Sequence numbers run from 0 to 65535; EchoEach derives its block size from this so that no two
// requests of a round share one.
constexpr int kMaxSequences = 65536;
// A request that found the socket's buffer full is tried again this much later.
constexpr auto kRetryAfter = std::chrono::milliseconds(5);

double MillisBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Negative settings count as zero, so a due time never lies before the moment it is counted from.
Steady::duration Seconds(double value) {
    return std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(std::max(value, 0.0)));
}

// The state of one address during a round. While sent is below the echo count, nextSend says when
// to act; once they are equal, deadline does. sentAt and answered are indexed by echo number, and
// sentAt holds a real time only below sent.
struct Target {
    in_addr_t address = 0;
    int sent = 0;
    bool finished = false;
    std::vector<Steady::time_point> sentAt;
    std::vector<bool> answered;
    Steady::time_point nextSend;
    Steady::time_point deadline;  // once every request is out
    EchoTally tally;
};

// One round over a block of targets whose sequence numbers do not repeat.
class EchoRound {
  public:
    // Keeps references to timing, done and send, so these must outlive the round, as EchoEach's
    // locals do. timing.echoes must be at least 1, since Match divides by it. targets_ gets its
    // full size here and is not resized later, so the Target references held in the loops below
    // stay valid.
    EchoRound(int fd, NeighbourEvents* events, const std::vector<in_addr_t>& addresses,
              std::size_t first, std::size_t count, const IcmpEcho::Timing& timing,
              const IcmpEcho::Done& done, const std::function<bool(in_addr_t, int, int&)>& send)
        : fd_(fd), events_(events), first_(first), timing_(timing), done_(done), send_(send) {
        const Steady::time_point start = Steady::now();
        targets_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            Target& target = targets_[i];
            target.address = addresses[first + i];
            target.sentAt.resize(static_cast<std::size_t>(timing.echoes));
            target.answered.assign(static_cast<std::size_t>(timing.echoes), false);
            target.nextSend = start;
        }
        open_ = count;
    }

    void Run() {
        while (open_ > 0) {
            const Steady::time_point wake = SendDue();
            // SendDue may have ended the last target itself, and then there is nothing left to
            // wait for.
            if (open_ == 0) break;
            // Rounded up: cutting 0.4 ms down to 0 would make the loop spin until the due time is
            // reached.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Steady::now());
            // poll skips an entry with a negative descriptor and leaves its revents at 0, so the
            // round also works without neighbour events.
            pollfd entries[2] = {{fd_, POLLIN, 0}, {events_ ? events_->Fd() : -1, POLLIN, 0}};
            const int ready =
                poll(entries, 2, static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000)));
            if (ready > 0) {
                // An entry in the error queue wakes poll through POLLERR, which is reported
                // without being asked for, so both queues are read whatever the cause. Reading
                // happens before SendDue checks the deadlines again, so an answer already queued
                // still counts when the wait has just run out.
                DrainErrors();
                DrainReplies();
                if (entries[1].revents != 0) TakeFailedNeighbours();
            }
        }
    }

  private:
    // Sends what is due, ends what has waited long enough; returns when to look again.
    Steady::time_point SendDue() {
        // One pass sends at most one request per target, which interleaves the addresses and lets
        // arrivals be read between passes, even with an interval of 0.
        Steady::time_point now = Steady::now();
        Steady::time_point wake = now + std::chrono::seconds(1);
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            Target& target = targets_[i];
            if (target.finished) continue;
            if (target.sent < timing_.echoes && now >= target.nextSend) {
                int error = 0;
                // Each target owns a run of numbers as long as its echo count: with 4 echoes, the
                // second request (sent is 1) of target 2 gets 2 * 4 + 1 = 9.
                const int sequence = static_cast<int>(i) * timing_.echoes + target.sent;
                if (send_(target.address, sequence, error)) {
                    target.sentAt[static_cast<std::size_t>(target.sent)] = now;
                    ++target.sent;
                    ++target.tally.transmitted;
                    // Counting from the planned time keeps delays from adding up: a request due at
                    // 1.00 s but sent at 1.02 s still leaves the next one due at 2.00 s with a 1 s
                    // interval.
                    target.nextSend += Seconds(timing_.intervalS);
                    if (target.sent == timing_.echoes)
                        target.deadline = now + Seconds(timing_.replyWaitS);
                } else if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
                    // sent stays as it was, so the retry carries the same sequence number.
                    target.nextSend = now + kRetryAfter;
                } else {
                    // Refused at once (a broadcast address, no route): "ping" counts an error.
                    ++target.tally.transmitted;
                    // sent is not raised here, so the elapsed time in Finish covers only requests
                    // that went out.
                    ++target.tally.errors;
                    Finish(i);
                    continue;
                }
                // Sending to a large block takes time; a stale clock would date later requests too
                // early and lengthen their round-trip times.
                now = Steady::now();
            }
            if (target.sent == timing_.echoes) {
                // With a reply wait of 0 a target ends in the same pass that sent its last
                // request.
                if (now >= target.deadline) {
                    Finish(i);
                    continue;
                }
                wake = std::min(wake, target.deadline);
            } else {
                wake = std::min(wake, target.nextSend);
            }
        }
        return wake;
    }

    // The target and echo a sequence number stands for, when the address matches it.
    Target* Match(int sequence, in_addr_t from, std::size_t& index, std::size_t& echo) {
        if (sequence < 0) return nullptr;
        // Reverses the numbering of SendDue: with 4 echoes, 9 gives target 2 and echo 1.
        index = static_cast<std::size_t>(sequence / timing_.echoes);
        echo = static_cast<std::size_t>(sequence % timing_.echoes);
        if (index >= targets_.size()) return nullptr;
        Target& target = targets_[index];
        // A finished target's tally has already been handed over, so late answers must not change
        // it. An echo number not yet sent has no send time to measure from.
        if (target.finished || target.address != from ||
            echo >= static_cast<std::size_t>(target.sent))
            return nullptr;
        return &target;
    }

    void DrainReplies() {
        std::uint8_t packet[1500];
        for (;;) {
            // recvmsg overwrites the lengths in the message, so it is built anew for each packet.
            // The loop ends when the non-blocking read fails, normally because the queue is empty.
            sockaddr_in from{};
            iovec io{packet, sizeof packet};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            const ssize_t got = recvmsg(fd_, &message, MSG_DONTWAIT);
            if (got < 0) return;
            // A datagram ICMP socket delivers the message without its IP header, so byte 0 is the
            // ICMP type.
            if (static_cast<std::size_t>(got) < kHeaderBytes || packet[0] != ICMP_ECHOREPLY ||
                message.msg_namelen < sizeof from)
                continue;
            const Steady::time_point now = Steady::now();
            std::size_t index = 0, echo = 0;
            // The sequence number is stored high byte first: 0x01 0x2c reads as 300.
            Target* target = Match((packet[6] << 8) | packet[7], from.sin_addr.s_addr, index, echo);
            if (!target || target->answered[echo]) continue;  // a stray or a duplicate
            target->answered[echo] = true;
            const double rtt = MillisBetween(target->sentAt[echo], now);
            EchoTally& tally = target->tally;
            // The first answer sets the minimum outright; the tally's starting value must not
            // compete with it.
            tally.rttMinMs = tally.received == 0 ? rtt : std::min(tally.rttMinMs, rtt);
            tally.rttMaxMs = std::max(tally.rttMaxMs, rtt);
            tally.rttSumMs += rtt;
            tally.rttSquaresMs += rtt * rtt;
            // Duplicates were dropped above, so the count reaches echoes only when every request
            // has its own answer.
            if (++tally.received == timing_.echoes) Finish(index);
        }
    }

    // What the kernel or a router sent back about a request: for an address that does not
    // answer ARP, "host unreachable" once the kernel has given up on it.
    void DrainErrors() {
        std::uint8_t packet[256];
        alignas(cmsghdr) std::uint8_t control[512];
        for (;;) {
            sockaddr_in to{};
            iovec io{packet, sizeof packet};
            msghdr message{};
            message.msg_name = &to;
            message.msg_namelen = sizeof to;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
            if (got < 0) return;
            // The error queue returns the request that failed, not the message that reported it:
            // the type is therefore ICMP_ECHO and the address is the one the request went to. The
            // reason lies in the control data, which IsFatal reads.
            if (static_cast<std::size_t>(got) < kHeaderBytes || packet[0] != ICMP_ECHO ||
                message.msg_namelen < sizeof to || !IsFatal(message))
                continue;
            std::size_t index = 0, echo = 0;
            Target* target = Match((packet[6] << 8) | packet[7], to.sin_addr.s_addr, index, echo);
            if (!target) continue;
            // One fatal error ends the target even if requests are unsent or still waiting;
            // answers counted so far stay in the tally.
            ++target->tally.errors;
            Finish(index);
        }
    }

    // The kernel's verdict on the addresses whose ARP it gave up on. Their entries went to
    // "incomplete" as their first request went out, so a failure seen now is that request's.
    void TakeFailedNeighbours() {
        for (const in_addr_t address : events_->TakeFailed()) {
            // The search goes on after a match, because an address listed twice has two targets
            // and both must end.
            for (std::size_t i = 0; i < targets_.size(); ++i) {
                Target& target = targets_[i];
                if (target.finished || target.address != address || target.sent == 0) continue;
                ++target.tally.errors;
                Finish(i);
            }
        }
    }

    // Redirects and source quenches are advice, not a refusal.
    static bool IsFatal(msghdr& message) {
        // The first complete IP_RECVERR block decides. A message without one gives false and so
        // ends no target.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR ||
                c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
                continue;
            sock_extended_err error{};
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            if (error.ee_origin == SO_EE_ORIGIN_ICMP &&
                (error.ee_type == ICMP_REDIRECT || error.ee_type == ICMP_SOURCE_QUENCH))
                return false;
            return true;
        }
        return false;
    }

    void Finish(std::size_t index) {
        Target& target = targets_[index];
        // open_ must fall exactly once per target, or Run would stop too early or wrap the
        // unsigned count and not stop.
        if (target.finished) return;
        target.finished = true;
        --open_;
        // The span between the first and last send: requests at 0, 1 and 2 s give 2000 ms. With a
        // single request elapsedMs keeps its starting value.
        if (target.sent > 1)
            target.tally.elapsedMs = MillisBetween(
                target.sentAt.front(), target.sentAt[static_cast<std::size_t>(target.sent - 1)]);
        // first_ turns the position in the block into the position in the caller's whole list.
        done_(first_ + index, target.tally);
    }

    int fd_;
    NeighbourEvents* events_;
    std::size_t first_;
    const IcmpEcho::Timing& timing_;
    const IcmpEcho::Done& done_;
    const std::function<bool(in_addr_t, int, int&)>& send_;
    std::vector<Target> targets_;
    std::size_t open_ = 0;
};

}  // namespace

std::unique_ptr<IcmpEcho> IcmpEcho::Open(int& error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    const int on = 1;
    // Without this option the kernel keeps no error queue for the socket and DrainErrors would
    // find nothing.
    if (setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
        // Saved before close, which may change errno.
        error = errno;
        close(fd);
        return nullptr;
    }
    error = 0;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<IcmpEcho>(new IcmpEcho(fd));
}

bool IcmpEcho::IsRefusal(int error) {
    // EACCES is what Linux gives when net.ipv4.ping_group_range leaves the caller out.
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT ||
           error == ESOCKTNOSUPPORT;
}

IcmpEcho::~IcmpEcho() {
    close(fd_);
}

bool IcmpEcho::Send(in_addr_t target, int sequence, int& error) {
    std::uint8_t packet[kHeaderBytes + kPayloadBytes] = {};
    packet[0] = ICMP_ECHO;
    // The kernel sets the identifier (the socket's own) and the checksum.
    packet[6] = static_cast<std::uint8_t>((sequence >> 8) & 0xff);
    packet[7] = static_cast<std::uint8_t>(sequence & 0xff);
    for (std::size_t i = 0; i < kPayloadBytes; ++i)
        packet[kHeaderBytes + i] = static_cast<std::uint8_t>(i);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    const ssize_t sent = sendto(fd_, packet, sizeof packet, MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
    error = sent < 0 ? errno : 0;
    // True only when the whole 64-byte message was accepted.
    return sent == static_cast<ssize_t>(sizeof packet);
}

void IcmpEcho::EchoEach(const std::vector<in_addr_t>& targets, const Timing& timing,
                        const Done& done) {
    Timing bounded = timing;
    // The lower bound keeps the divisions by echoes valid; the upper one keeps perRound at 1 or
    // more, so the loop below advances.
    bounded.echoes = std::clamp(timing.echoes, 1, kMaxSequences);
    const std::function<bool(in_addr_t, int, int&)> send = [this](in_addr_t a, int s, int& e) {
        return Send(a, s, e);
    };
    // Listening before the first request, so that no verdict on it is missed.
    const std::unique_ptr<NeighbourEvents> events = NeighbourEvents::Open();
    // Each block numbers its requests from 0, within the 16 bits of the sequence field.
    const std::size_t perRound = static_cast<std::size_t>(kMaxSequences / bounded.echoes);
    // Four echoes allow 16384 targets per block; three allow 21845, with 65534 as the highest
    // number. An empty list runs no round and makes no callback.
    for (std::size_t first = 0; first < targets.size(); first += perRound) {
        const std::size_t count = std::min(perRound, targets.size() - first);
        EchoRound(fd_, events.get(), targets, first, count, bounded, done, send).Run();
    }
}

bool IcmpEcho::SendOne(in_addr_t target) {
    // The errno is dropped; the caller learns only whether the kernel took the packet.
    int error = 0;
    return Send(target, 0, error);
}

}  // namespace tarn
