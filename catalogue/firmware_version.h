#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace tarn {

// A firmware version major.minor.patch; newer means greater, major first.
struct FirmwareVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;

    auto operator<=>(const FirmwareVersion&) const = default;

    // "%d.%d.%d"
    std::string ToString() const;
};

// The manifest writes 1.2.3 as the integer 123; only the last three decimal digits count
// (1045 is 0.4.5). Division and remainder truncate, so a negative number wraps in the bytes.
FirmwareVersion VersionFromManifestInt(std::int32_t n);

}  // namespace tarn
