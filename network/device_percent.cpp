#include "network/device_percent.h"

#include "network/text_rules.h"

namespace tarn {

bool ReadDevicePercent(const std::u16string& reply, int& perMille) {
    const int end = Find(reply, kEndMarker);
    if (end < 0) return false;
    const std::u16string window = Mid(reply, end - 10, 10);
    const int tag = Find(window, u"ghwq");
    if (tag < 0) return false;
    const std::u16string digits = Tail(window, tag + 4);
    // One or two characters that are not decimal digits change nothing: their values would
    // make a negative percentage. Three characters always mean the end, whatever they are.
    if (digits.size() <= 2)
        for (char16_t c : digits)
            if (c < u'0' || c > u'9') return true;
    switch (digits.size()) {
        case 1:
            perMille = (digits[0] - u'0') * 10;
            break;
        case 2:
            perMille = (digits[0] - u'0') * 100 + (digits[1] - u'0') * 10;
            break;
        case 3:
            perMille = 1000;
            break;
        default:
            break;
    }
    return true;
}

}  // namespace tarn
