// The flash command against the simulated speaker pair on its socket, in process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/commands.h"
#include "sim/speaker/speaker_sim.h"
#include "tests/support/image_pattern.h"
#include "tests/support/temp_folder.h"

namespace tarn {

int RunFlashCommand(const RunContext& context);

namespace {

// Connects to the tool's socket once the tool listens on it.
SpeakerSimulator::Connector ConnectWhenListening(const std::string& path) {
    return [path]() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        while ((fd = PathConnector(path)()) < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fd;
    };
}

// The file is read once, before the send: rewritten in place with other bytes of the same
// length once the speaker stored the first block, it changes nothing the speaker gets.
TEST(FlashCommand, SendsTheBytesReadAtTheStartWhateverTheFileBecomes) {
    testing::TempFolder folder;
    setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);  // the single-instance lock
    const std::string before = testing::ImagePattern(5000, 1);
    const std::string after = testing::ImagePattern(5000, 2);
    const std::string image = folder.Write("mcu.bin", before);
    const std::string socket = folder.File("speaker.sock");

    std::atomic<int> rewrites{0};
    SpeakerSimOptions options;
    options.slaveBlockMs = 10;
    options.blockStored = [&](int blocks) {
        if (blocks != 1) return;
        std::ofstream(image, std::ios::binary | std::ios::in | std::ios::out) << after;
        rewrites.fetch_add(1);
    };

    ParsedArgs args;
    args.command = "flash";
    args.options = {{"--hid-socket", socket}, {"--mcu", image}};
    Config config;
    Clock clock(20);
    std::ostringstream out, err;
    int status = -1;
    std::thread tool([&] { status = RunFlashCommand(RunContext{args, config, clock, out, err}); });
    SpeakerSimulator speaker(options, clock, ConnectWhenListening(socket));
    EXPECT_TRUE(speaker.Start());
    tool.join();
    const std::vector<std::uint8_t> received = speaker.ReceivedMcu();
    speaker.Stop();

    EXPECT_EQ(status, 0) << err.str();
    ASSERT_EQ(rewrites.load(), 1) << "the file was rewritten during the send";
    ASSERT_EQ(testing::ReadFile(image), after);
    EXPECT_EQ(std::string(received.begin(), received.end()), before);
    EXPECT_EQ(speaker.CompletedUpdates(), 1);
    // Its output is no terminal: whole lines, no carriage-return frames, the last one full.
    EXPECT_EQ(out.str().find('\r'), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Sending to master   [" + std::string(30, '#') + "] 100%\n"),
              std::string::npos)
        << out.str();
}

}  // namespace
}  // namespace tarn
