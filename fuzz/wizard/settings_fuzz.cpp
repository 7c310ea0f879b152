#include <cstddef>
#include <cstdint>
#include <string>

#include "wizard/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int lgIndex = 2;
    tarn::LoadSettingsText(text, lgIndex);
    // Whatever the file, the picker either shows an entry or none.
    (void)tarn::LanguagePickerSelection(lgIndex);
    return 0;
}
