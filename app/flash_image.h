#pragma once

#include <optional>
#include <string>

namespace tarn {

// The largest image the progress arithmetic carries (offset x 1000 within 32 bits).
inline constexpr long long kMaxImageBytes = 4294967;

// Why `path` cannot be sent as a firmware image, or nothing when it can: it must be a regular
// file this user can read, with 1 to kMaxImageBytes bytes. Looks at the file without opening
// it for reading first, so a FIFO or a device does not block the check.
std::optional<std::string> ImageFileProblem(const std::string& path);

}  // namespace tarn
