#pragma once

#include <string>
#include <string_view>

namespace tarn {

inline constexpr std::u16string_view kEndMarker = u"qwhgpstgrizEndRes";

// Reads the module's percentage from a poll reply into `perMille` (kept from one reply to the
// next within a step). The ten characters before the end marker must hold "ghwq" and one to
// three digits: 7 gives 70, 45 gives 450, 100 gives 1000. Returns true when "ghwq" was found
// before the end marker; `perMille` changes only on a well-formed reading.
bool ReadDevicePercent(const std::u16string& reply, int& perMille);

}  // namespace tarn
