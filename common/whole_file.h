#pragma once

#include <cstddef>
#include <string>

namespace tarn {

// A whole small file read at once, never more than a cap: a FIFO, a device or a folder under
// the name is refused at once instead of blocking or growing without bound.
struct CappedFile {
    enum class Result { Read, Missing, Failed } result = Result::Failed;
    std::string text;  // the bytes, when Read
    std::string why;   // errno's text, "not a regular file", "larger than N bytes"
};

// `followLinks` false refuses a symbolic link under the name (files the tool wrote itself).
CappedFile ReadCappedFile(const std::string& path, std::size_t cap, bool followLinks = true);

// Writes all `size` bytes to `fd`, again after a short write or an interruption. False, with
// errno set (EIO for a write that took nothing), when it cannot.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace tarn
