/*
 * Makes an Ed25519 key pair with OpenSSL and hands out its public key and signatures, raw or in
 * base64. If key generation fails, key_ stays null and the other methods return empty strings. The
 * signer owns the key and frees it in the destructor.
 */
#include "sim/content_server/ed25519_signer.h"

#include <openssl/evp.h>

#include <vector>

namespace tarn::sim {
namespace {

std::string Base64(const unsigned char* bytes, std::size_t size) {
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // closing NUL: 64 bytes need 4 * 22 + 1 = 89, of which 88 are returned.
    std::vector<unsigned char> text(4 * ((size + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(text.data(), bytes, static_cast<int>(size));
    return std::string(reinterpret_cast<const char*>(text.data()),
                       static_cast<std::size_t>(length));
}

}  // namespace

struct Ed25519Signer::Key {
    EVP_PKEY* pkey = nullptr;
};

Ed25519Signer::Ed25519Signer() {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (pkey) key_ = new Key{pkey};
}

Ed25519Signer::~Ed25519Signer() {
    if (key_) EVP_PKEY_free(key_->pkey);
    delete key_;
}

std::string Ed25519Signer::PublicKeyBase64() const {
    if (!key_) return {};
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_->pkey, raw, &size) != 1) return {};
    return Base64(raw, size);
}

std::string Ed25519Signer::Sign(std::string_view message) const {
    if (!key_) return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    // Ed25519 hashes internally, so the digest argument must be null and the whole message goes in
    // one call.
    const bool ok =
        context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
        EVP_DigestSign(context, signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
    return ok ? std::string(reinterpret_cast<const char*>(signature), size) : std::string();
}

std::string Ed25519Signer::SignBase64(std::string_view message) const {
    const std::string raw = Sign(message);
    return Base64(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

}  // namespace tarn::sim
