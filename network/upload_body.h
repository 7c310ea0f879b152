#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The form a browser sends when the module's update page uploads a file: 166 bytes before
// the file, 147 after it. The part names, the file name and the boundary are fixed.
inline constexpr std::string_view kUploadHead =
    "------WebKitFormBoundaryW7RxghkE7zJUQmaR\r\n"
    "Content-Disposition: form-data; name=\"appFirmware\"; filename=\"WIFITarnUpdate.fw\"\r\n"
    "Content-Type: application/octet-stream\r\n"
    "\r\n";
inline constexpr std::string_view kUploadTail =
    "\r\n"
    "------WebKitFormBoundaryW7RxghkE7zJUQmaR\r\n"
    "Content-Disposition: form-data; name=\"uploadFile\"\r\n"
    "\r\n"
    "Update\r\n"
    "------WebKitFormBoundaryW7RxghkE7zJUQmaR--";

std::string BuildUploadBody(std::string_view file);

// Reads a whole file. Nothing when it cannot be opened, a read fails, it is not a regular
// file, or the body it would make does not fit a 32-bit length.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace tarn
