// How fast the USB link carries the images, and what it costs in CPU.
//   usb_link_bench [--kb N] [--time-scale N]
// Sends an MCU and a DSP image of N KB each (256 by default) to the simulated speaker pair, which
// takes at most one report per millisecond each way, and compares the time with the link bound
// of two report intervals per 10-byte chunk. Then it measures the process's CPU time over 10 s
// with the link open and idle. The simulator runs in the same process, so its share is included.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/speaker/speaker_sim.h"
#include "tests/support/temp_folder.h"
#include "usb/engine_timers.h"
#include "usb/socket_hid_backend.h"
#include "usb/usb_update_run.h"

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
using tarn::bench::WallSeconds;

// Chunks of an image as the engine cuts it: 205 per full block, the last block in 10-byte pieces.
long Chunks(long size) {
    const long fullBlocks = size > 0 ? (size - 1) / 2048 : 0;
    const long rest = size - fullBlocks * 2048;
    return fullBlocks * 205 + std::max(1L, (rest + 9) / 10);
}

}  // namespace

int main(int argc, char** argv) {
    long kb = 256;
    double timeScale = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--kb")) kb = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--time-scale")) timeScale = std::atof(argv[i + 1]);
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

    tarn::Clock clock(timeScale);
    auto backend = std::make_shared<tarn::SocketHidBackend>();
    tarn::SpeakerSimOptions options;
    options.reportIntervalMs = 1;
    options.slaveBlockMs = 0;
    tarn::SpeakerSimulator simulator(options, clock, tarn::InProcessConnector(*backend));
    tarn::CUpdateEngine engine(backend, clock);
    if (!simulator.Start() || !engine.EngineStart()) return 1;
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
    // The timers' own pace: timer 1 every 10 ms while a countdown runs, timers 2 and 3 at 100 ms
    // and 1 s; with the link idle only the slow ones are due.
    std::printf(
        "  wake-ups with the link idle %7.1f per second (timers 2 and 3 alone: 11 per second; "
        "every 10 ms: 100)\n",
        idleSwitches / idleWall);
    return 0;
}
