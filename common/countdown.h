#pragma once

#include <atomic>

namespace tarn {

// One tick of a countdown that other threads also set: lowers it by one while it is above
// `floor`, and leaves a value set meanwhile to the next tick.
inline void LowerWhileAbove(std::atomic<int>& countdown, int floor) {
    int value = countdown.load();
    while (value > floor && !countdown.compare_exchange_weak(value, value - 1)) {
    }
}

}  // namespace tarn
