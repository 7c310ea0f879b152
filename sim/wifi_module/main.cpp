// A simulated Wi-Fi module as a program of its own, for tests that run it inside a network
// namespace. Runs until it receives SIGTERM or SIGINT.
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "sim/wifi_module/wifi_module_sim.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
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

}  // namespace

int main(int argc, char** argv) {
    tarn::sim::WifiModuleOptions options;
    double timeScale = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--bind")
            options.bindAddress = value();
        else if (arg == "--port")
            options.port = std::atoi(value().c_str());
        else if (arg == "--name")
            options.name = value();
        else if (arg == "--version") {
            const std::string v = value();
            if (std::sscanf(v.c_str(), "%d.%d.%d", &options.major, &options.minor,
                            &options.patch) != 3) {
                Usage();
                return 2;
            }
        } else if (arg == "--region")
            options.region = std::atoi(value().c_str());
        else if (arg == "--boot-loader")
            options.bootLoader = true;
        else if (arg == "--name-position")
            options.namePosition = std::atoi(value().c_str());
        else if (arg == "--upload-ms")
            options.uploadMs = std::atoi(value().c_str());
        else if (arg == "--flash-ms")
            options.flashMs = std::atoi(value().c_str());
        else if (arg == "--reboot-ms")
            options.rebootMs = std::atoi(value().c_str());
        else if (arg == "--return-address")
            options.returnAddress = value();
        else if (arg == "--never-return")
            options.neverReturn = true;
        else if (arg == "--error-pages")
            options.errorPages = true;
        else if (arg == "--delay-ms")
            options.answerDelayMs = std::atoi(value().c_str());
        else if (arg == "--stall-upload-at")
            options.stallUploadAt = std::atoi(value().c_str());
        else if (arg == "--stall-flash-at")
            options.stallFlashAt = std::atoi(value().c_str());
        else if (arg == "--time-scale") {
            // The tool under test runs on a scaled clock; the module's phases must keep pace.
            const std::string v = value();
            char* end = nullptr;
            timeScale = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || !(timeScale > 0) || timeScale > 1000) {
                Usage();
                return 2;
            }
        } else {
            Usage();
            return 2;
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const tarn::Clock clock(timeScale);
    tarn::sim::WifiModuleSim module(options, clock);
    if (!module.Start()) {
        std::cerr << "tarn-wifi-sim: cannot listen on " << options.bindAddress << ":"
                  << options.port << "\n";
        return 1;
    }
    std::cout << "listening on " << module.Address() << ":" << module.Port() << std::endl;
    while (!gStop) pause();
    module.Stop();
    return 0;
}
