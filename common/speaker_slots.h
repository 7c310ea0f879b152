#pragma once

namespace tarn {

// Entries of the speaker table: the speakers found on the LAN that the tool keeps.
inline constexpr int kSpeakerSlots = 6;

}  // namespace tarn
