#pragma once

#include <functional>
#include <string>

namespace tarn {

// How a file was or was not put in place by PlaceNewFile.
struct PlacedFile {
    bool placed = false;
    std::string path;   // the name the file took; the first name when it took none
    std::string error;  // the failed step and the system's word for it; empty when placed
};

// Writes `text` into `folder` as a new file under the first name `nameOf(1)`, `nameOf(2)` ...
// (at most `attempts`) that is free, never replacing a file and never following a link planted
// at a name. The text goes to a temporary file in the same folder (O_EXCL, mode 0644 less the
// umask) and is synced before the file takes its name in one step, so that the file is there
// whole or not at all and two writers at once never take the same name. A failure leaves
// nothing behind.
PlacedFile PlaceNewFile(const std::string& folder, const std::string& text,
                        const std::function<std::string(int attempt)>& nameOf, int attempts);

}  // namespace tarn
