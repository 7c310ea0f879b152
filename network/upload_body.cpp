#include "network/upload_body.h"

#include <cstdint>
#include <utility>

#include "common/whole_file.h"

namespace tarn {

static_assert(kUploadHead.size() == 166);
static_assert(kUploadTail.size() == 147);

std::string BuildUploadBody(std::string_view file) {
    std::string body;
    body.reserve(kUploadHead.size() + file.size() + kUploadTail.size());
    body.append(kUploadHead).append(file).append(kUploadTail);
    return body;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // The whole body, its head and tail included, stays below 4 GiB.
    constexpr std::uint64_t kLimit = UINT32_MAX - kUploadHead.size() - kUploadTail.size();
    CappedFile file = ReadCappedFile(path, kLimit);
    if (file.result != CappedFile::Result::Read) return std::nullopt;
    return std::move(file.text);
}

}  // namespace tarn
