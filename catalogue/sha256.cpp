/*
 * Feeds data piece by piece into an OpenSSL digest context and renders the result as hex. The
 * constructor starts the computation, Update adds bytes in order and HexDigest finishes it.
 */
#include "catalogue/sha256.h"

#include <openssl/evp.h>

namespace tarn {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
}

// Defined here because unique_ptr can delete a Context only where that type is complete.
Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t size) {
    EVP_DigestUpdate(context_->md, data, size);
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3A becomes "3a".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string Sha256::Of(const std::string& data) {
    Sha256 sha;
    sha.Update(data.data(), data.size());
    return sha.HexDigest();
}

}  // namespace tarn
