// A signature file from the server, read and checked against a fixed key and manifest: any
// bytes end as "no signature" or "not signed by the key", never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/manifest_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto signature = tarn::ReadSignatureFile(bytes))
        (void)tarn::SignedByOneOf("{\"MCU_FW\": {}}", *signature,
                                  {"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="});
    (void)tarn::ReadPublicKey(bytes);
    return 0;
}
