// Feeds arbitrary texts to the manifest reader, over an earlier accepted manifest, and checks
// that a rejected text keeps that manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/firmware_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kEarlier =
        R"({"MCU_FW": {"version": 123, "size": 7, "url": "http://h/m"}})";
    // A new manifest for each input, so one run's result cannot depend on the run before.
    tarn::FirmwareManifest manifest;
    manifest.ParseManifest(kEarlier);

    const std::string text(reinterpret_cast<const char*>(data), size);
    manifest.ParseManifest(text);
    // Each value must still be the one from kEarlier, where version 123 reads as "1.2.3".
    if (!manifest.valid) {
        if (manifest.VersionOf(tarn::FirmwareItem::Mcu).ToString() != "1.2.3" ||
            manifest.SizeOf(tarn::FirmwareItem::Mcu) != 7 ||
            manifest.UrlOf(tarn::FirmwareItem::Mcu) != "http://h/m")
            std::abort();
    }
    // The flag must be set exactly when the text holds the phrase and was rejected; an accepted
    // text that holds it must leave the flag clear.
    if (manifest.toolExpired !=
        (text.find("Tool Expired.") != std::string::npos && !manifest.valid))
        std::abort();
    const tarn::FirmwareVersion installed{1, 0, 0};
    for (int region = -1; region <= 3; ++region)
        for (int picker = -1; picker <= 3; ++picker) {
            tarn::UpdateMask mask =
                manifest.ComputeUpdateMask(installed, installed, installed, region, picker);
            mask =
                manifest.ApplyRegionChoice(mask, installed, installed, installed, region, picker);
            // Only bits 0 to 4 may be set after both steps: a mask of 0x20 would abort.
            if (mask & ~0x1F) std::abort();
        }
    return 0;
}
