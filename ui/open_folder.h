#pragma once

#include <optional>
#include <string>

namespace tarn {

// Shows the folder that holds `file` in the user's file manager: through the desktop portal
// where one answers, otherwise with xdg-open on the folder. Returns why neither could; the log
// says which way was taken.
[[nodiscard]] std::optional<std::string> ShowFolderOf(const std::string& file);

}  // namespace tarn
