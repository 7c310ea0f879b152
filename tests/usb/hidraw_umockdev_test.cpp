// The shipping HID backend (hidapi on hidraw, libudev for enumeration and hot-plug) against an
// emulated kernel device: sysfs, udev properties, uevents and /dev nodes from umockdev, the
// simulated speaker pair answering the reports on the node. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sim/speaker/speaker_sim.h"
#include "tests/support/image_pattern.h"
#include "tests/support/temp_folder.h"
#include "tests/usb/hidraw_testbed.h"
#include "usb/device_access.h"
#include "usb/engine_timers.h"
#include "usb/hidapi_backend.h"
#include "usb/usb_update_run.h"

namespace tarn {
namespace {

using test::HidrawNodeBridge;
using test::HidrawTestbed;

// Vendor page, no report ids, 16-byte input and output reports.
const std::vector<std::uint8_t> kSpeakerDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
    0x08, 0x95, 0x10, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};
// A mouse: generic desktop page, 3 buttons and X/Y.
const std::vector<std::uint8_t> kMouseDescriptor = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
    0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
    0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0};
constexpr std::uint16_t kMouseVendor = 0x046D, kMouseProduct = 0xC077;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A testbed with the speaker on hidraw0 (served by the simulator) and a mouse of another
// vendor on hidraw1.
class HidrawSuite : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HidrawTestbed::Available())
            GTEST_SKIP() << "not inside umockdev's preload environment; run through "
                            "umockdev-wrapper (Debian package umockdev)";
        mouse = bed.AddDevice("hidraw1", kMouseVendor, kMouseProduct, kMouseDescriptor);
        mouseBridge = std::make_unique<HidrawNodeBridge>(bed, "hidraw1", kMouseDescriptor);
        speaker = bed.AddDevice("hidraw0", kSpeakerVendorId, kSpeakerProductId, kSpeakerDescriptor);
        speakerBridge = std::make_unique<HidrawNodeBridge>(bed, "hidraw0", kSpeakerDescriptor);
    }
    void TearDown() override {
        timers.reset();
        if (engine) engine->EngineStop();
        engine.reset();
        if (simulator) simulator->Stop();
    }

    void StartSpeaker(const SpeakerSimOptions& options = {}) {
        int end = speakerBridge->TakeDeviceEnd();
        simulator = std::make_unique<SpeakerSimulator>(options, clock, [end]() mutable {
            const int fd = end;
            end = -1;  // plugged in once; a re-plug is the testbed's business
            return fd;
        });
        ASSERT_TRUE(simulator->Start());
    }
    void StartEngine() {
        backend = std::make_shared<HidapiBackend>();
        engine = std::make_unique<CUpdateEngine>(backend, clock);
        ASSERT_TRUE(engine->EngineStart());
        timers = std::make_unique<EngineTimers>(*engine);
    }

    HidrawTestbed bed;
    std::string mouse, speaker;
    std::unique_ptr<HidrawNodeBridge> mouseBridge, speakerBridge;
    Clock clock{1};
    std::unique_ptr<SpeakerSimulator> simulator;
    std::shared_ptr<HidapiBackend> backend;
    std::unique_ptr<CUpdateEngine> engine;
    std::unique_ptr<EngineTimers> timers;
};

TEST_F(HidrawSuite, EnumerationListsBothInterfacesWithTheirIdentifiers) {
    HidapiBackend hidapi;
    std::vector<HidInterfaceInfo> list = hidapi.Enumerate();
    ASSERT_EQ(list.size(), 2u);
    auto find = [&](std::uint16_t vendor) {
        return std::find_if(list.begin(), list.end(),
                            [&](const HidInterfaceInfo& i) { return i.vendorId == vendor; });
    };
    ASSERT_NE(find(kSpeakerVendorId), list.end());
    EXPECT_EQ(find(kSpeakerVendorId)->productId, kSpeakerProductId);
    EXPECT_EQ(find(kSpeakerVendorId)->path, "/dev/hidraw0");
    ASSERT_NE(find(kMouseVendor), list.end());
    EXPECT_EQ(find(kMouseVendor)->productId, kMouseProduct);
}

TEST_F(HidrawSuite, DevicesReadsTheVersionsAndLeavesTheOtherVendorAlone) {
    SpeakerSimOptions options;
    options.masterVersions = {2, 1, 7, 3, 0, 4};
    options.slaveVersions = {2, 1, 6, 3, 0, 2};
    StartSpeaker(options);
    StartEngine();
    SpeakerInfo info = ReadSpeakerInfo(*engine, Clock::Millis(5000));
    EXPECT_TRUE(info.present);
    EXPECT_TRUE(info.connected);
    ASSERT_TRUE(info.masterVersionsRead);
    ASSERT_TRUE(info.slaveVersionsRead);
    EXPECT_EQ(info.master, (SpeakerVersions{2, 1, 7, 3, 0, 4}));
    EXPECT_EQ(info.slave, (SpeakerVersions{2, 1, 6, 3, 0, 2}));
    EXPECT_EQ(info.slaveState, 0);
    EXPECT_EQ(mouseBridge->Opens(), 0);
}

TEST_F(HidrawSuite, FlashDeliversBothImagesByteIdentical) {
    StartSpeaker();
    StartEngine();
    testing::TempFolder folder;
    const std::string mcu = folder.Write("mcu.bin", testing::ImagePattern(5000, 1));
    const std::string dsp = folder.Write("dsp.bin", testing::ImagePattern(4096, 2));
    ASSERT_TRUE(ReadSpeakerInfo(*engine, Clock::Millis(5000)).masterVersionsRead);
    engine->SetImagePaths(mcu, dsp);
    UsbUpdateOutcome outcome = RunUsbUpdate(*engine, 3, UsbUpdateLimits{}, nullptr);
    ASSERT_TRUE(outcome.finished) << outcome.message << "; " << simulator->Describe();
    EXPECT_EQ(simulator->ReceivedMcu(), Bytes(testing::ReadFile(mcu)));
    EXPECT_EQ(simulator->ReceivedDsp(), Bytes(testing::ReadFile(dsp)));
    EXPECT_EQ(simulator->CompletedUpdates(), 1);
    EXPECT_EQ(mouseBridge->Opens(), 0);
}

// What a user without the udev rule sees: the node is listed but may not be opened. Run as a
// user the node's mode denies (root is never denied, so a root test drops to "nobody" in a
// child process).
TEST_F(HidrawSuite, ANodeTheUserMayNotOpenGivesThePermissionHint) {
    const std::string node = bed.NodeFile("hidraw0");
    auto check = []() -> std::string {
        HidapiBackend hidapi;
        const std::vector<std::string> denied = SpeakerNodesWithoutPermission(hidapi);
        if (denied != std::vector<std::string>{"/dev/hidraw0"}) return "speaker node not denied";
        for (const HidInterfaceInfo& info : hidapi.Enumerate())
            if (info.vendorId == kSpeakerVendorId && hidapi.Open(info)) return "opened anyway";
        const std::string line = SpeakerPermissionLine(denied.front());
        if (line.find("permission denied") == std::string::npos ||
            line.find(kSpeakerUdevRule) == std::string::npos)
            return "hint without the reason or the rule: " + line;
        return "";
    };
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(node.c_str(), 0), 0);
        EXPECT_EQ(check(), "");
        return;
    }
    // The testbed's folders must be readable to the other user; the node stays root's alone.
    const std::string root = bed.Root();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(::chown(node.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? check() : "no setuid";
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (result == "no setuid") GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(result, "");
}

// The speaker is unplugged and plugged in again while the MCU image goes to it: the kernel
// removes the node and sends "remove", then adds it again and sends "add".
TEST_F(HidrawSuite, ReplugInTheMiddleOfAnImageEndsTheRunSayingSo) {
    StartSpeaker();
    StartEngine();
    testing::TempFolder folder;
    const std::string mcu = folder.Write("mcu.bin", testing::ImagePattern(40000, 3));
    ASSERT_TRUE(ReadSpeakerInfo(*engine, Clock::Millis(5000)).masterVersionsRead);
    engine->SetImagePaths(mcu, "");
    std::atomic<bool> replugged{false};
    std::thread plug([&] {
        while (engine->offset() < 6000 && !replugged.load()) clock.Sleep(Clock::Millis(5));
        bed.Unplug(speaker, "hidraw0");
        clock.Sleep(Clock::Millis(300));
        speaker = bed.AddDevice("hidraw0", kSpeakerVendorId, kSpeakerProductId, kSpeakerDescriptor);
        bed.Uevent(speaker, "add");
        replugged.store(true);
    });
    UsbUpdateOutcome outcome = RunUsbUpdate(*engine, 1, UsbUpdateLimits{}, nullptr);
    replugged.store(true);
    plug.join();
    EXPECT_FALSE(outcome.finished);
    EXPECT_NE(outcome.message.find("plugged in again"), std::string::npos) << outcome.message;
    EXPECT_EQ(simulator->CompletedUpdates(), 0);
}

}  // namespace
}  // namespace tarn
