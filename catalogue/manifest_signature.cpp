#include "catalogue/manifest_signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tarn {
namespace {

// Standard base64 with its padding; blanks anywhere are dropped first. Nothing for other bytes.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
    std::string packed;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') packed += c;
    if (packed.empty() || packed.size() % 4 != 0 || packed.size() > kMaxSignatureFileBytes)
        return std::nullopt;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(packed[i]);
        const bool alphabet = std::isalnum(c) || c == '+' || c == '/';
        const bool padding = c == '=' && i + 2 >= packed.size();
        if (!alphabet && !padding) return std::nullopt;
    }
    std::vector<unsigned char> bytes(packed.size() / 4 * 3);
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(packed.data()),
                        static_cast<int>(packed.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as bytes.
    std::size_t size = static_cast<std::size_t>(length);
    for (std::size_t i = packed.size(); i > 0 && packed[i - 1] == '='; --i) --size;
    bytes.resize(size);
    return bytes;
}

template <std::size_t N>
std::optional<std::array<unsigned char, N>> Exactly(const std::vector<unsigned char>& bytes) {
    if (bytes.size() != N) return std::nullopt;
    std::array<unsigned char, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool Verifies(std::string_view message, const Ed25519Signature& signature,
              const Ed25519PublicKey& raw) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace

std::string SignatureUrl(const std::string& manifestUrl) {
    return manifestUrl + ".sig";
}

std::optional<Ed25519PublicKey> ReadPublicKey(std::string_view base64) {
    auto bytes = DecodeBase64(base64);
    return bytes ? Exactly<32>(*bytes) : std::nullopt;
}

std::optional<Ed25519Signature> ReadSignatureFile(std::string_view bytes) {
    if (bytes.size() == 64) {
        std::vector<unsigned char> raw(bytes.begin(), bytes.end());
        // 64 bytes of base64 text would be 48 bytes of signature: raw is the only reading.
        return Exactly<64>(raw);
    }
    auto decoded = DecodeBase64(bytes);
    return decoded ? Exactly<64>(*decoded) : std::nullopt;
}

bool SignedByOneOf(std::string_view message, const Ed25519Signature& signature,
                   const std::vector<std::string>& keys) {
    for (const std::string& text : keys)
        if (auto key = ReadPublicKey(text); key && Verifies(message, signature, *key)) return true;
    return false;
}

}  // namespace tarn
