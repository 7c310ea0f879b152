// The firmware folder for places without internet: its SHA256SUMS read strictly, and a folder
// refused with the reason when a file is missing, altered or not what its manifest says.
#include "catalogue/firmware_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "catalogue/sha256.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

TEST(FirmwareFolder, ChecksumLinesAreReadStrictly) {
    const std::string digest(64, 'a');
    std::string why;
    // The two lines differ in their separator, two spaces against a space and a star, and the name
    // comes back without the star. The empty line at the end is skipped, not refused.
    auto sums =
        ReadChecksums(digest + "  MCU_FW.bin\n" + std::string(64, 'b') + " *DSP_FW.bin\n\n", why);
    ASSERT_TRUE(sums) << why;
    EXPECT_EQ(sums->at("MCU_FW.bin"), digest);
    EXPECT_EQ(sums->at("DSP_FW.bin"), std::string(64, 'b'));
    // The lines come out in name order with two spaces, whatever the input had, so DSP_FW.bin now
    // precedes MCU_FW.bin.
    EXPECT_EQ(FormatChecksums(*sums),
              std::string(64, 'b') + "  DSP_FW.bin\n" + digest + "  MCU_FW.bin\n");
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {digest + " MCU_FW.bin\n", "line 1: not"},
        {std::string(64, 'A') + "  MCU_FW.bin\n", "line 1: not"},
        {digest.substr(1) + "  MCU_FW.bin\n", "line 1: not"},
        {"\n" + digest + "  ../etc/passwd\n", "line 2: the name is not a file of the folder"},
        {digest + "  x\n" + digest + "  x\n", "line 2: x is listed twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        EXPECT_FALSE(ReadChecksums(c.text, reason));
        // rfind from position 0 can only match at the start, so this checks a prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(reason.rfind(c.why, 0), 0u) << reason;
    }
}

TEST(FirmwareFolder, AddressesOfAFolderPathAreEscaped) {
    // An unescaped '#' would start the URL's fragment and cut the path at "fw"; the slashes stay
    // as separators.
    EXPECT_EQ(FileUrlOf("/media/usb stick/fw#1/manifest.json"),
              "file:///media/usb%20stick/fw%231/manifest.json");
}

// A folder with the MCU and DSP files, and a manifest that offers those two.
struct FolderFixture {
    FolderFixture() {
        Put("MCU_FW.bin", std::string(2048, 'm'));
        Put("DSP_FW.bin", std::string(1024, 'd'));
        WriteSums();
        manifest.url[ItemSlot(FirmwareItem::Mcu)] = "http://server/MCU.bin";
        manifest.url[ItemSlot(FirmwareItem::Dsp)] = "http://server/DSP.bin";
        // Sizes are in KiB: 2 stands for the 2048 bytes written above.
        manifest.size[ItemSlot(FirmwareItem::Mcu)] = 2;
        manifest.size[ItemSlot(FirmwareItem::Dsp)] = 1;
    }
    // Keeps `contents` in step with the disk. A test that calls folder.Write directly changes the
    // file alone, which is how the altered case gets a stale checksum.
    void Put(const std::string& name, const std::string& bytes) {
        folder.Write(name, bytes);
        contents[name] = bytes;
    }
    // Hashes `contents`, not the files on disk, so it must run after the last Put or erase that it
    // should reflect.
    void WriteSums() {
        std::map<std::string, std::string> sums;
        for (const auto& [name, bytes] : contents) sums[name] = Sha256::Of(bytes);
        folder.Write(kFolderChecksumsName, FormatChecksums(sums));
    }

    testing::TempFolder folder;
    std::map<std::string, std::string> contents;
    FirmwareManifest manifest;
};

TEST(FirmwareFolder, AGoodFolderPointsTheItemsAtItsFiles) {
    FolderFixture f;
    EXPECT_EQ(TakeFirmwareFolder(f.folder.Path(), f.manifest), std::nullopt);
    EXPECT_EQ(f.manifest.url[ItemSlot(FirmwareItem::Mcu)], FileUrlOf(f.folder.File("MCU_FW.bin")));
    EXPECT_EQ(f.manifest.sha256[ItemSlot(FirmwareItem::Dsp)], Sha256::Of(f.contents["DSP_FW.bin"]));
    EXPECT_TRUE(f.manifest.url[ItemSlot(FirmwareItem::WifiEu)].empty());  // not offered
}

TEST(FirmwareFolder, ABadFolderIsRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(FolderFixture&)> spoil;
        std::string said;  // after the folder's path
    };
    const Case cases[] = {
        {"no SHA256SUMS",
         [](FolderFixture& f) { std::filesystem::remove(f.folder.File(kFolderChecksumsName)); },
         "/SHA256SUMS cannot be read (No such file or directory): a firmware folder is made "
         "by 'tarn-update download'"},
        {"missing file",
         [](FolderFixture& f) { std::filesystem::remove(f.folder.File("DSP_FW.bin")); },
         "/DSP_FW.bin is missing"},
        {"altered file",
         [](FolderFixture& f) { f.folder.Write("MCU_FW.bin", std::string(2048, 'x')); },
         "/MCU_FW.bin was altered: its sha256 differs from SHA256SUMS"},
        {"not listed",
         [](FolderFixture& f) {
             // The file itself stays on disk, so the missing line in SHA256SUMS is the only thing
             // to refuse.
             f.contents.erase("DSP_FW.bin");
             f.WriteSums();
         },
         "/SHA256SUMS does not list DSP_FW.bin"},
        {"another manifest's digest",
         [](FolderFixture& f) {
             f.manifest.sha256[ItemSlot(FirmwareItem::Mcu)] = std::string(64, '0');
         },
         "/MCU_FW.bin does not match the manifest: its sha256 differs from the manifest's"},
        {"another manifest's size",
         [](FolderFixture& f) { f.manifest.size[ItemSlot(FirmwareItem::Mcu)] = 40; },
         "/MCU_FW.bin does not match the manifest: 2048 bytes where it announces 40 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its own valid folder, so no damage carries over to the next.
        FolderFixture fresh;
        c.spoil(fresh);
        const auto refused = TakeFirmwareFolder(fresh.folder.Path(), fresh.manifest);
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, fresh.folder.Path() + c.said);
        // A refusal must leave the manifest's address as it was, even when the DSP file is at
        // fault and the MCU file is good.
        EXPECT_EQ(fresh.manifest.url[ItemSlot(FirmwareItem::Mcu)], "http://server/MCU.bin");
    }
}

}  // namespace
}  // namespace tarn
