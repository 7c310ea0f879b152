// Poll replies of the module: the percentage before the end marker.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/device_percent.h"
#include "network/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string reply =
        tarn::DecodeUtf8(std::string(reinterpret_cast<const char*>(data), size));
    int perMille = 500;
    tarn::ReadDevicePercent(reply, perMille);
    if (perMille < 0 || perMille > 1000) __builtin_trap();
    return 0;
}
