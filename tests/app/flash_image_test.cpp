// What flash refuses to send as an image, before anything goes to the speaker.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/flash_image.h"
#include "app/usb_devices.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

// The refused kinds include two that plain reading would not get past: opening a fifo for reading
// waits for a writer, and /dev/zero has no end. Both must therefore be turned down by their file
// type, or the test would hang instead of failing.
TEST(ReadImageFile, OnlyANonEmptyRegularFileIsAnImage) {
    testing::TempFolder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* problem;  // nullptr: accepted
    };
    // Both sides of the size limit are covered: exactly kMaxImageBytes is accepted and one byte
    // more is refused.
    const Case cases[] = {
        {"image", folder.Write("mcu.bin", std::string(5000, '\x5A')), nullptr},
        {"empty", folder.Write("empty.bin", ""), "is empty"},
        {"folder", folder.Path(), "is a folder"},
        {"fifo", fifo, "is not a regular file"},
        {"device", "/dev/zero", "is not a regular file"},
        {"missing", folder.File("none.bin"), "No such file"},
        {"largest", folder.Write("max.bin", std::string(kMaxImageBytes, '\x01')), nullptr},
        {"a byte too large", folder.Write("big.bin", std::string(kMaxImageBytes + 1, '\x01')),
         "is larger than 4294967 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageFile image = ReadImageFile(c.path);
        if (!c.problem) {
            EXPECT_EQ(image.problem, "");
            ASSERT_TRUE(image.bytes);
            EXPECT_EQ(std::string(image.bytes->begin(), image.bytes->end()),
                      testing::ReadFile(c.path));
            continue;
        }
        EXPECT_FALSE(image.bytes);
        EXPECT_NE(image.problem.find(c.problem), std::string::npos) << image.problem;
        // rfind with position 0 can only match at the very start, so the message has to begin with
        // the path.
        EXPECT_EQ(image.problem.rfind(c.path, 0), 0u) << "names the file: " << image.problem;
    }
}

TEST(UsbDevicesJson, AVersionWithANoValueByteIsUnknown) {
    struct Case {
        const char* name;
        bool read;
        int known;
        Json::Value mcu, dsp;
    };
    // Bit i of `known` stands for master[i]: bits 0 to 2 are the MCU's major, minor and patch,
    // bits 3 to 5 the DSP's. 0x3B is 0x3F without bit 2 and 0x37 is 0x3F without bit 3. One
    // missing byte makes that chip's whole version null, while the other chip's stays.
    const Case cases[] = {
        {"all reported", true, 0x3F, "1.2.3", "4.5.6"},
        {"MCU patch without value", true, 0x3B, Json::Value(), "4.5.6"},
        {"DSP major without value", true, 0x37, "1.2.3", Json::Value()},
        {"not reported", false, 0, Json::Value(), Json::Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerInfo info;
        info.present = info.connected = true;
        info.masterVersionsRead = c.read;
        info.master = {1, 2, 3, 4, 5, 6};
        info.masterKnown = c.known;
        const Json::Value usb = UsbDevicesJson(info);
        EXPECT_EQ(usb["master"]["mcu"], c.mcu);
        EXPECT_EQ(usb["master"]["dsp"], c.dsp);
    }
}

}  // namespace
}  // namespace tarn
