#pragma once

#include <string>

#include "usb/image_bytes.h"

namespace tarn {

// The largest image the progress arithmetic carries (offset x 1000 within 32 bits).
inline constexpr long long kMaxImageBytes = 4294967;

// An image file as flash read it: its bytes, or why it cannot be sent.
struct ImageFile {
    ImageBytes bytes;     // null when there is a problem
    std::string problem;  // names the file; empty when the bytes are good
};

// Reads `path` into memory once. It must be a regular file this user can read, with 1 to
// kMaxImageBytes bytes; the size is checked on the bytes read, and those bytes are the ones
// to send, so a file changed afterwards changes nothing. The file is opened without waiting,
// so a FIFO or a device does not block the check.
ImageFile ReadImageFile(const std::string& path);

}  // namespace tarn
