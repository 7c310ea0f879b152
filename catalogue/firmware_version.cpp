/*
 * Turns a manifest integer into a three-part version, and a version into dotted text.
 */
#include "catalogue/firmware_version.h"

#include <cstdio>

namespace tarn {

std::string FirmwareVersion::ToString() const {
    // The longest text, 255.255.255, takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
    return text;
}

FirmwareVersion VersionFromManifestInt(std::int32_t n) {
    return FirmwareVersion{static_cast<std::uint8_t>((n % 1000) / 100),
                           static_cast<std::uint8_t>((n % 100) / 10),
                           static_cast<std::uint8_t>(n % 10)};
}

}  // namespace tarn
