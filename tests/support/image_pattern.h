#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn::testing {

// Bytes of a firmware image stand-in: the same for the same seed, different across seeds, and
// with every byte value, so that a dropped, repeated or shifted chunk changes the image.
inline std::string ImagePattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<char>(x >> 24);
    }
    return bytes;
}

}  // namespace tarn::testing
