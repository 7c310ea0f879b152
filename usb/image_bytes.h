#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {

// An image's bytes held in memory, shared read-only between whoever read them and the engine
// that sends them.
using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

}  // namespace tarn
