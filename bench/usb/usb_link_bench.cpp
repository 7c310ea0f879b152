// How fast the USB link carries the images, and what it costs in CPU.
//   usb_link_bench [--kb N] [--time-scale N]
// Sends an MCU and a DSP image of N KB each (256 by default) to the simulated speaker pair, which
// takes at most one report per millisecond each way, and compares the time with the link bound
// of two report intervals per 10-byte chunk. Then it measures the process's CPU time over 10 s
// with the link open and idle. The simulator runs in a child process, so the figures are the
// tool's alone.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "sim/speaker/speaker_sim.h"
#include "tests/support/temp_folder.h"
#include "usb/engine_timers.h"
#include "usb/socket_hid_backend.h"
#include "usb/usb_update_run.h"

#include "bench/support/bench_args.h"
#include "bench/support/process_time.h"

namespace {

// Context switches of the whole process (all its threads): each is a thread going to sleep or
// being put off the CPU, so their rate counts the wake-ups.
long ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

using tarn::bench::CpuSeconds;
using tarn::bench::ParseNumber;
using tarn::bench::WallSeconds;

// Chunks of an image as the engine cuts it: 205 per full block, the last block in 10-byte pieces.
long Chunks(long size) {
    const long fullBlocks = size > 0 ? (size - 1) / 2048 : 0;
    const long rest = size - fullBlocks * 2048;
    return fullBlocks * 205 + std::max(1L, (rest + 9) / 10);
}

// Runs the simulated speaker pair in a child process on one end of a socket pair and
// returns the other end for the tool, or -1. Forked before the tool starts any thread.
int StartSpeakerProcess(const tarn::SpeakerSimOptions& options, double timeScale, pid_t* child) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(pair[0]);
        int fd = pair[1];
        tarn::Clock clock(timeScale);
        tarn::SpeakerSimulator simulator(options, clock, [&fd]() { return std::exchange(fd, -1); });
        if (!simulator.Start()) ::_exit(1);
        // Serves until the bench ends it; SIGTERM's default action ends the child.
        for (;;) ::pause();
    }
    ::close(pair[1]);
    *child = pid;
    return pair[0];
}

}  // namespace

int main(int argc, char** argv) {
    long kb = 256;
    double timeScale = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--kb")) kb = ParseNumber<long>(argv[i + 1]).value_or(0);
        if (!std::strcmp(argv[i], "--time-scale"))
            timeScale = ParseNumber<double>(argv[i + 1]).value_or(0);
    }
    if (kb <= 0 || timeScale < 1) {
        std::fprintf(stderr, "usage: usb_link_bench [--kb N] [--time-scale N]\n");
        return 2;
    }
    tarn::testing::TempFolder folder;
    std::string image(static_cast<std::size_t>(kb) * 1024, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7919) >> 3);
    const std::string mcu = folder.Write("mcu.bin", image);
    const std::string dsp = folder.Write("dsp.bin", image);

    tarn::SpeakerSimOptions options;
    options.reportIntervalMs = 1;
    options.slaveBlockMs = 0;
    pid_t speaker = -1;
    const int link = StartSpeakerProcess(options, timeScale, &speaker);
    if (link < 0) {
        std::fprintf(stderr, "cannot start the simulated speaker: %s\n", std::strerror(errno));
        return 1;
    }
    struct EndSpeaker {
        pid_t pid;
        ~EndSpeaker() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } endSpeaker{speaker};

    tarn::Clock clock(timeScale);
    auto backend = std::make_shared<tarn::SocketHidBackend>();
    backend->Attach(link);
    tarn::CUpdateEngine engine(backend, clock);
    if (!engine.EngineStart()) return 1;
    tarn::EngineTimers timers(engine);
    if (!tarn::ReadSpeakerInfo(engine, tarn::Clock::Millis(20000)).connected) {
        std::fprintf(stderr, "the simulated speaker did not answer\n");
        return 1;
    }

    // Idle link.
    const double idleDesignSeconds = 10;
    double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    const long switches0 = ContextSwitches();
    clock.Sleep(tarn::Clock::Millis(static_cast<long>(idleDesignSeconds * 1000)));
    const double idleCpu = CpuSeconds() - cpu0, idleWall = WallSeconds() - wall0;
    const long idleSwitches = ContextSwitches() - switches0;

    // Transfer: from StartUpdate until both images are verified and the slave begins.
    engine.SetImagePaths(mcu, dsp);
    std::atomic<bool> stop{false};
    double sentAt = 0, cpuAtSent = 0;
    cpu0 = CpuSeconds();
    wall0 = WallSeconds();
    const std::int64_t design0 = clock.NowMs();
    std::int64_t designSent = 0;
    auto outcome = tarn::RunUsbUpdate(
        engine, 3, tarn::UsbUpdateLimits{},
        [&](int, bool slave) {
            if (slave && sentAt == 0) {
                sentAt = WallSeconds();
                cpuAtSent = CpuSeconds();
                designSent = clock.NowMs();
            }
        },
        &stop);
    if (!outcome.finished) {
        std::fprintf(stderr, "update failed: %s\n", outcome.message.c_str());
        return 1;
    }
    const double transferDesign = static_cast<double>(designSent - design0) / 1000;
    const long chunks = 2 * Chunks(static_cast<long>(image.size()));
    const double bound = chunks * 2 * options.reportIntervalMs / 1000.0;

    std::printf(
        "USB link, MCU and DSP images of %ld KB each, %d ms per report each way (time scale %g)\n",
        kb, options.reportIntervalMs, timeScale);
    std::printf(
        "  images sent and verified   %8.1f s design   link bound %8.1f s (%ld chunks x 2 reports) "
        "  ratio %.2f (goal <= 1.05)\n",
        transferDesign, bound, chunks, transferDesign / bound);
    std::printf("  CPU while sending          %8.1f %% of one core (%.1f s CPU over %.1f s)\n",
                100 * (cpuAtSent - cpu0) / (sentAt - wall0), cpuAtSent - cpu0, sentAt - wall0);
    std::printf(
        "  CPU with the link idle     %8.2f %% of one core (goal <= 0.2 %%; %.3f s CPU over %.1f "
        "s, "
        "%g s design)\n",
        100 * idleCpu / idleWall, idleCpu, idleWall, idleDesignSeconds);
    // What the design itself wakes for with the link idle: timers 2 and 3 (every 100 ms and
    // every second), the HID reader's read time-out that lets a close join it (as long as the
    // close's own 500 ms wait), and the sender's one-second guard. A sender or timer 1 that ticked
    // every few milliseconds would add 100 to 1,000.
    std::printf(
        "  wake-ups with the link idle %7.1f per second (goal <= 14: timers 2 and 3 11, "
        "HID reader 2, sender guard 1)\n",
        idleSwitches / idleWall);
    return 0;
}
