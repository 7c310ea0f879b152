#pragma once

#include <optional>
#include <string>

namespace tarn {

// Asks the desktop portal (OpenURI.OpenDirectory on the session bus) to show the folder that
// holds `file` in the user's file manager. The file goes by descriptor, opened here, so a portal
// outside this program's sandbox sees the very file meant. Returns why it could not be asked
// (no session bus, no portal, refused); the caller then opens the folder another way.
// `busAddress` empty: the session bus.
[[nodiscard]] std::optional<std::string> OpenFolderThroughPortal(const std::string& file,
                                                                 const std::string& busAddress = {},
                                                                 int callTimeoutMs = 5000);

}  // namespace tarn
