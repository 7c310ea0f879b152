// A firmware folder's SHA256SUMS, as a stranger's folder may hold it: any bytes end as a list
// or a reason, and a list read back is formatted to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/firmware_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    const auto sums =
        tarn::ReadChecksums(std::string(reinterpret_cast<const char*>(data), size), why);
    if (sums) {
        std::string again;
        const auto reread = tarn::ReadChecksums(tarn::FormatChecksums(*sums), again);
        if (!reread || *reread != *sums) std::abort();
    }
    return 0;
}
