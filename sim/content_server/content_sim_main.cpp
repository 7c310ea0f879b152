// Runs the simulated content server on its own until interrupted, for trying the tool or an
// outside client against it: tarn-content-sim [--port N] [--tls] [--fault NAME [--path P]]
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "sim/content_server/content_server.h"

namespace {

using tarn::sim::ContentFault;

const std::pair<const char*, ContentFault> kFaults[] = {
    {"tool-expired", ContentFault::ToolExpired},
    {"404", ContentFault::NotFound},
    {"500", ContentFault::ServerError},
    {"malformed", ContentFault::MalformedJson},
    {"array-root", ContentFault::ArrayRoot},
    {"wrong-types", ContentFault::WrongTypes},
    {"cut-off", ContentFault::CutOff},
    {"stall", ContentFault::Stall},
    {"slow", ContentFault::Slow},
};

int Usage() {
    std::cerr << "usage: tarn-content-sim [--port N] [--tls] [--fault NAME [--path PATH]]\n"
                 "faults:";
    for (const auto& [name, fault] : kFaults) std::cerr << " " << name;
    std::cerr << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    bool tls = false;
    ContentFault fault = ContentFault::None;
    std::string path = "*";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            // All of it a number: "80x" or a number past int is a mistake, not port 80 or 0.
            const std::string text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
            if (error != std::errc() || end != text.data() + text.size()) return Usage();
            if (port < 0 || port > 65535) return Usage();
        } else if (arg == "--tls") {
            tls = true;
        } else if (arg == "--path" && hasValue) {
            path = argv[++i];
        } else if (arg == "--fault" && hasValue) {
            std::string name = argv[++i];
            bool known = false;
            for (const auto& [text, value] : kFaults)
                if (name == text) fault = value, known = true;
            if (!known) return Usage();
        } else {
            return Usage();
        }
    }

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tarn::sim::ContentOptions options;
    options.tls = tls;
    tarn::sim::ContentServer server(options);
    if (!server.Start(port)) {
        std::cerr << "tarn-content-sim: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    if (fault != ContentFault::None) server.SetFault(fault, path);
    std::cout << "manifest: " << server.ManifestUrl() << std::endl;
    if (tls) std::cout << server.CertificatePem() << std::flush;
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
