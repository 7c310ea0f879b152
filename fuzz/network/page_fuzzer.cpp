// Status and boot-loader pages as the module sends them: decoding and cutting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/page_reading.h"
#include "network/utf.h"

// Both cuts must keep to their length limits on any page, even one decoded from invalid UTF-8; the
// other calls only have to return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string page =
        tarn::DecodeUtf8(std::string(reinterpret_cast<const char*>(data), size));
    (void)tarn::IsErrorPage(page);
    (void)tarn::HasNameElementPast170(page);
    const std::u16string name = tarn::CutSpeakerName(page);
    if (name.size() > tarn::kMaxNameLength) __builtin_trap();
    const std::u16string version = tarn::CutVersionText(page);
    // Counted in UTF-16 units: 23 pass, 24 trap.
    if (version.size() > 23) __builtin_trap();
    (void)tarn::ReadWifiVersion(version);
    (void)tarn::EncodeUtf8(page);
    return 0;
}
