#include "app/flash_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarn {

std::optional<std::string> ImageFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return path + ": is a folder, not an image file";
    if (!S_ISREG(st.st_mode)) return path + ": is not a regular file";
    if (st.st_size == 0) return path + ": is empty";
    if (st.st_size > kMaxImageBytes)
        return path + ": is larger than " + std::to_string(kMaxImageBytes) + " bytes";
    if (::access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace tarn
