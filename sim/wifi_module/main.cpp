// A simulated Wi-Fi module as a program of its own, for tests that run it inside a network
// namespace. Runs until it receives SIGTERM or SIGINT.
#include <unistd.h>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "sim/wifi_module/wifi_module_sim.h"

namespace {

// A signal handler may portably write this type, and volatile makes the wait loop in main read it
// afresh each time.
volatile std::sig_atomic_t gStop = 0;
// Sets the flag and nothing more: stopping the module joins threads, which a signal handler must
// not do. The interrupted pause() returns and main does the rest.
void OnSignal(int) {
    gStop = 1;
}

void Usage() {
    std::cerr
        << "usage: tarn-wifi-sim --bind ADDR --port N [--name TEXT] [--version M.m.p]\n"
           "       [--region R] [--boot-loader] [--name-position N] [--upload-ms N]\n"
           "       [--flash-ms N] [--reboot-ms N] [--return-address ADDR] [--never-return]\n"
           "       [--error-pages] [--delay-ms N] [--stall-upload-at P] [--stall-flash-at P]\n"
           "       [--time-scale X]\n";
}

// M.m.p, each part a whole number with nothing after the last.
bool ParseVersion(const std::string& text, tarn::sim::WifiModuleOptions& options) {
    // Parts are written straight into options, so a text that fails late, such as "2.1", has
    // already changed major and minor. The caller exits on false and never uses them.
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    int* const parts[] = {&options.major, &options.minor, &options.patch};
    for (int k = 0; k < 3; ++k) {
        // The end is tested before the dot is read, so a text that is too short fails here without
        // a read past its last character.
        if (k > 0 && (at == end || *at++ != '.')) return false;
        const auto [next, error] = std::from_chars(at, end, *parts[k]);
        if (error != std::errc() || next == at) return false;
        at = next;
    }
    return at == end;
}

}  // namespace

int main(int argc, char** argv) {
    tarn::sim::WifiModuleOptions options;
    double timeScale = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop's own step skips
        // it. It exits directly because a return would only leave the lambda.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // All of the value a number: "5x" or a number past int is a mistake, not 5 or 0.
        auto number = [&]() -> int {
            const std::string text = value();
            int n = 0;
            // from_chars skips no spaces and takes no plus sign, so " 5" and "+5" are refused too,
            // while "-1" is accepted.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (error != std::errc() || end != text.data() + text.size()) {
                Usage();
                std::exit(2);
            }
            return n;
        };
        if (arg == "--bind")
            options.bindAddress = value();
        else if (arg == "--port")
            options.port = number();
        else if (arg == "--name")
            options.name = value();
        else if (arg == "--version") {
            if (!ParseVersion(value(), options)) {
                Usage();
                return 2;
            }
        } else if (arg == "--region")
            options.region = number();
        else if (arg == "--boot-loader")
            options.bootLoader = true;
        else if (arg == "--name-position")
            options.namePosition = number();
        else if (arg == "--upload-ms")
            options.uploadMs = number();
        else if (arg == "--flash-ms")
            options.flashMs = number();
        else if (arg == "--reboot-ms")
            options.rebootMs = number();
        else if (arg == "--return-address")
            options.returnAddress = value();
        else if (arg == "--never-return")
            options.neverReturn = true;
        else if (arg == "--error-pages")
            options.errorPages = true;
        else if (arg == "--delay-ms")
            options.answerDelayMs = number();
        else if (arg == "--stall-upload-at")
            options.stallUploadAt = number();
        else if (arg == "--stall-flash-at")
            options.stallFlashAt = number();
        else if (arg == "--time-scale") {
            // The tool under test runs on a scaled clock; the module's phases must keep pace.
            const std::string v = value();
            char* end = nullptr;
            timeScale = std::strtod(v.c_str(), &end);
            // An end still at the start means no number was read. The negated comparison also
            // turns away NaN, and the upper bound turns away infinity.
            if (end == v.c_str() || *end != '\0' || !(timeScale > 0) || timeScale > 1000) {
                Usage();
                return 2;
            }
        } else {
            Usage();
            return 2;
        }
    }
    // Installed before the module starts, so a signal during start-up sets the flag instead of
    // ending the process.
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const tarn::Clock clock(timeScale);
    tarn::sim::WifiModuleSim module(options, clock);
    if (!module.Start()) {
        std::cerr << "tarn-wifi-sim: cannot listen on " << options.bindAddress << ":"
                  << options.port << "\n";
        return 1;
    }
    // Written after Start has returned, when the server already runs. std::endl flushes it, so a
    // parent reading a pipe gets the line while this process waits.
    std::cout << "listening on " << module.Address() << ":" << module.Port() << std::endl;
    while (!gStop) pause();
    module.Stop();
    return 0;
}
