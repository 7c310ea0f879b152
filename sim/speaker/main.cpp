// tarn-speaker-sim: the simulated speaker pair as a program of its own. It connects to a tool
// listening on --hid-socket PATH and serves it until interrupted.
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "sim/speaker/speaker_sim.h"

namespace {

// Set by the signal handler and polled both while connecting and while serving, so either phase
// ends at the next 50 ms check.
std::atomic<bool> gStop{false};
// Does no more than set the flag; stopping and saving need locks and file access, which do not
// belong in a signal handler, so main() does them.
void OnSignal(int) {
    gStop.store(true);
}

// X.Y.Z, each part 0..255 in digits only: no sign, blank or trailing text.
bool ParseVersion(const std::string& text, std::uint8_t* out) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int part = 0; part < 3; ++part) {
        // The second and third parts need a dot before them. The end is tested first, so the text
        // is not read past its last character; "1.2" fails here at the third part.
        if (part > 0 && (at == end || *at++ != '.')) return false;
        // Parsing straight into an 8-bit unsigned value makes from_chars do the range check: "256"
        // is reported as out of range, and a minus sign does not match at all.
        const auto [next, error] = std::from_chars(at, end, out[part]);
        if (error != std::errc() || next == at) return false;
        at = next;
    }
    // Text left over after the third part, as in "1.2.3b", makes the version invalid.
    return at == end;
}

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line is wrong.
void Usage(std::ostream& out) {
    out << "Usage: tarn-speaker-sim --hid-socket PATH [OPTION]...\n"
           "Plays a Tarn Wireless master speaker with its slave on the emulated USB link.\n\n"
           "  --master-mcu X.Y.Z, --master-dsp X.Y.Z, --slave-mcu X.Y.Z, --slave-dsp X.Y.Z\n"
           "                          installed versions (default 1.0.0)\n"
           "  --new-mcu X.Y.Z, --new-dsp X.Y.Z\n"
           "                          versions reported after a completed update (1.0.1)\n"
           "  --slave-state N         slave link state reported (0; 1 = not connected)\n"
           "  --report-interval-ms N  at most one report per N ms each way (1; 0 = no limit)\n"
           "  --drop-to-host P, --drop-from-host P, --corrupt-to-host P, --corrupt-from-host P\n"
           "                          share (0 to 1) of reports lost or damaged\n"
           "  --seed N                seed of the fault choices\n"
           "  --mismatch K            the first K verifications fail\n"
           "  --slave-fail K          the first K slave programmings fail\n"
           "  --slave-disconnect-at-block B   slave reports state 1 from block B on\n"
           "  --unplug-at-block B     unplug after block B ...\n"
           "  --replug-after-ms N     ... and plug in again after N ms (200)\n"
           "  --never-ready           never answer StartUpdate with Ready\n"
           "  --never-block-done      store full blocks without reporting them\n"
           "  --lose-once REPORT      lose one block-done, verify-result or slave-done report,\n"
           "                          which this speaker never repeats\n"
           "  --slave-block-ms N      slave programming time per 2048-byte block (20)\n"
           "  --time-scale N          run design time N times faster\n"
           "  --save-mcu FILE, --save-dsp FILE   write the received images there at exit\n"
           "  --connect-timeout-ms N  keep trying to connect this long (10000)\n";
}

}  // namespace

// Reads the options, connects with retries, waits for a stop signal, then stops the simulator and
// saves what it received. Returns 0 after a served run or --help, 1 when no connection was made in
// time and 2 for a bad command line.
int main(int argc, char** argv) {
    tarn::SpeakerSimOptions options;
    // Makes the simulator treat a link closed by the tool as an unplug with a later replug, so
    // this program can outlive one run of the tool.
    options.reconnectWhenClosed = true;
    std::string path, saveMcu, saveDsp;
    double timeScale = 1;
    long connectTimeoutMs = 10000;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help") {
            Usage(std::cout);
            return 0;
        }
        // Options without a value must be handled before the check below, which demands a
        // following argument.
        if (name == "--never-ready") {
            options.neverReady = true;
            continue;
        }
        if (name == "--never-block-done") {
            options.neverBlockDone = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "tarn-speaker-sim: " << name << " needs a value\n";
            return 2;
        }
        std::string value = argv[++i];
        bool ok = true;
        // Reports a bad number through ok and still returns it; the check after the chain ends the
        // program before the options are used. Trailing text such as "5x" fails on *end, and a
        // number too large for long is clamped by strtol and then fails the upper bound.
        auto number = [&](long low, long high) {
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < low || n > high) ok = false;
            return n;
        };
        // Works like number() for fractions; both 0 and 1 are accepted.
        auto share = [&] {
            char* end = nullptr;
            double p = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || p < 0 || p > 1) ok = false;
            return p;
        };
        // Each version array holds the MCU version in elements 0 to 2 and the DSP version in 3 to
        // 5, so --master-dsp 2.3.4 sets elements 3, 4 and 5 and leaves the MCU part at its
        // default.
        if (name == "--hid-socket")
            path = value;
        else if (name == "--master-mcu")
            ok = ParseVersion(value, &options.masterVersions[0]);
        else if (name == "--master-dsp")
            ok = ParseVersion(value, &options.masterVersions[3]);
        else if (name == "--slave-mcu")
            ok = ParseVersion(value, &options.slaveVersions[0]);
        else if (name == "--slave-dsp")
            ok = ParseVersion(value, &options.slaveVersions[3]);
        else if (name == "--new-mcu")
            ok = ParseVersion(value, &options.newVersions[0]);
        else if (name == "--new-dsp")
            ok = ParseVersion(value, &options.newVersions[3]);
        else if (name == "--slave-state")
            options.slaveState = static_cast<int>(number(0, 255));
        else if (name == "--report-interval-ms")
            options.reportIntervalMs = static_cast<int>(number(0, 1000));
        else if (name == "--drop-to-host")
            options.dropToHost = share();
        else if (name == "--drop-from-host")
            options.dropFromHost = share();
        else if (name == "--corrupt-to-host")
            options.corruptToHost = share();
        else if (name == "--corrupt-from-host")
            options.corruptFromHost = share();
        else if (name == "--seed")
            options.seed = static_cast<unsigned>(number(0, 1L << 30));
        else if (name == "--mismatch")
            options.mismatchCount = static_cast<int>(number(0, 1000));
        else if (name == "--slave-fail")
            options.slaveFailCount = static_cast<int>(number(0, 1000));
        else if (name == "--slave-disconnect-at-block")
            options.slaveDisconnectAtBlock = static_cast<int>(number(0, 1 << 20));
        else if (name == "--unplug-at-block")
            options.unplugAtBlock = static_cast<int>(number(0, 1 << 20));
        else if (name == "--replug-after-ms")
            options.replugAfterMs = static_cast<int>(number(0, 600000));
        else if (name == "--lose-once") {
            // The word is turned into the reply code that the simulator watches for. For
            // slave-done the code is shared with the progress counts, and the simulator lets those
            // counts pass and loses the final report.
            if (value == "block-done")
                options.loseOnceReply = tarn::kReplyBlockDone;
            else if (value == "verify-result")
                options.loseOnceReply = tarn::kReplyVerifyResult;
            else if (value == "slave-done")
                options.loseOnceReply = tarn::kReplySlaveProgress;
            else
                ok = false;
        } else if (name == "--slave-block-ms")
            options.slaveBlockMs = static_cast<int>(number(0, 600000));
        else if (name == "--time-scale")
            timeScale = static_cast<double>(number(1, 1000));
        else if (name == "--save-mcu")
            saveMcu = value;
        else if (name == "--save-dsp")
            saveDsp = value;
        else if (name == "--connect-timeout-ms")
            connectTimeoutMs = number(0, 3600000);
        else {
            std::cerr << "tarn-speaker-sim: unknown option '" << name << "'\n";
            Usage(std::cerr);
            return 2;
        }
        // One check serves all options with a value, since each branch reports trouble through ok.
        // It runs before the next argument is read, so the message names the first bad value.
        if (!ok) {
            std::cerr << "tarn-speaker-sim: bad value '" << value << "' for " << name << "\n";
            return 2;
        }
    }
    // The socket path is the one option that has no default.
    if (path.empty()) {
        Usage(std::cerr);
        return 2;
    }
    // Installed before the first attempt to connect, so an interrupt also ends the retry loop.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Writing to a socket or pipe whose reader has gone should return an error and not end the
    // program.
    std::signal(SIGPIPE, SIG_IGN);

    // The scale applies to the simulator's design time; the connect deadline and the sleeps in
    // this function run in real time.
    tarn::Clock clock(timeScale);
    tarn::SpeakerSimulator simulator(options, clock, tarn::PathConnector(path));
    // The tool may not be listening yet: keep trying for a while.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs);
    // Each call makes a single attempt and starts the thread only once connected, so calling it
    // again after a failure is fine. With a timeout of 0 there is still one attempt.
    while (!simulator.Start()) {
        if (gStop.load() || std::chrono::steady_clock::now() >= deadline) {
            std::cerr << "tarn-speaker-sim: cannot connect to " << path << "\n";
            return 1;
        }
        // At this pace the default 10000 ms allow about 200 attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::cerr << "tarn-speaker-sim: plugged in at " << path << "\n";
    while (!gStop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Joins the simulator's thread, so the images and the count read below can no longer change.
    simulator.Stop();
    // An empty name means that the image was not asked for. When a name is given but no data
    // arrived, the file is created empty.
    auto save = [](const std::string& file, const std::vector<std::uint8_t>& bytes) {
        if (file.empty()) return;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    save(saveMcu, simulator.ReceivedMcu());
    save(saveDsp, simulator.ReceivedDsp());
    std::cerr << "tarn-speaker-sim: " << simulator.CompletedUpdates() << " update(s) completed\n";
    return 0;
}
