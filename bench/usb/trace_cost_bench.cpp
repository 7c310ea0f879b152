// What --trace-usb and --trace-http cost when they are off, beside the time one report takes on
// the link (1 ms) and beside the same hooks switched on.
//   trace_cost_bench [--calls N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/support/bench_args.h"
#include "common/http_trace.h"
#include "usb/report_protocol.h"
#include "usb/report_trace.h"

namespace {

// Each hook is timed by calling it in a tight loop and dividing the elapsed time by the number of
// calls. A loop with the same bookkeeping but no hook is timed too, and its cost is taken off the
// figures for the hooks switched off. The enabled flags are global state, so they are set before
// each group of loops and decide which path the hooks take.
template <typename F>
double NanosPerCall(long calls, F&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) call(i);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
    long calls = 20'000'000;
    // Arguments are read in pairs, so an option without a value is ignored; a value that does not
    // parse becomes 0 and ends in the usage message.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--calls") == 0)
            calls = tarn::bench::ParseNumber<long>(argv[i + 1]).value_or(0);
    if (calls <= 0) {
        std::fprintf(stderr, "usage: trace_cost_bench [--calls N]\n");
        return 2;
    }

    const tarn::Report report = tarn::BuildCommand(tarn::kCmdQueryVersions);
    std::uint8_t input[17] = {0, 6, 0x07, 0xFF, 0xA5, 0x04, 0x05, 0x00, 0x09};
    // Writes to a volatile must really happen, so the compiler cannot drop the loops as having no
    // effect.
    volatile std::uint8_t sink = 0;

    tarn::usbtrace::enabled.store(false);
    tarn::httptrace::enabled.store(false);
    const double usbOff = NanosPerCall(calls, [&](long i) {
        input[8] = static_cast<std::uint8_t>(i);
        tarn::usbtrace::Outgoing(report.data(), report.size());
        tarn::usbtrace::Incoming(input, sizeof input);
        sink = sink + input[8];
    });
    const double httpOff = NanosPerCall(calls, [&](long) {
        tarn::httptrace::Finished(nullptr, CURLE_OK);
        sink = sink + 1;
    });
    // The same two byte stores as in the USB loop, so subtracting this leaves the Outgoing and
    // Incoming calls.
    const double bare = NanosPerCall(calls, [&](long i) {
        input[8] = static_cast<std::uint8_t>(i);
        sink = sink + input[8];
    });

    // On: decoded and formatted (the log is not opened, so nothing is written).
    const long onCalls = calls / 100;
    tarn::usbtrace::enabled.store(true);
    const double usbOn = NanosPerCall(onCalls, [&](long i) {
        input[8] = static_cast<std::uint8_t>(i);
        tarn::usbtrace::Outgoing(report.data(), report.size());
        tarn::usbtrace::Incoming(input, sizeof input);
    });
    tarn::usbtrace::enabled.store(false);

    // Example: 5 ns per pair is 100 * 5 / 1,000,000 = 0.0005 % of the interval.
    constexpr double kReportIntervalNs = 1e6;  // the link carries one report per millisecond
    std::printf(
        "trace hooks, off: %.2f ns per report pair (loop alone %.2f ns); %.5f %% of the "
        "1 ms report interval\n",
        usbOff - bare, bare, 100.0 * (usbOff - bare) / kReportIntervalNs);
    std::printf("HTTP trace hook, off: %.2f ns per request (a request takes milliseconds)\n",
                httpOff - bare);
    // Here the loop's own cost stays in the figure.
    std::printf(
        "trace hooks, on (decoded, log not opened): %.0f ns per report pair; %.3f %% of "
        "the report interval\n",
        usbOn, 100.0 * usbOn / kReportIntervalNs);
    return 0;
}
