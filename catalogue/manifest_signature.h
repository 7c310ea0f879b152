#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Detached Ed25519 signatures of the manifest, checked when the manifestPublicKeys setting
// names keys: the manifest at URL is signed by the file at URL + ".sig".
using Ed25519PublicKey = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

// A signature file is small; anything longer is no signature.
inline constexpr std::size_t kMaxSignatureFileBytes = 4096;

// The address of the signature of the manifest at `manifestUrl`.
std::string SignatureUrl(const std::string& manifestUrl);

// A key of the setting: the 32 bytes of an Ed25519 public key in base64. Nothing otherwise.
std::optional<Ed25519PublicKey> ReadPublicKey(std::string_view base64);

// A signature file: the 64 raw bytes of the signature, or those bytes in base64 (with spaces
// and line breaks around or inside). Nothing for anything else.
std::optional<Ed25519Signature> ReadSignatureFile(std::string_view bytes);

// Whether `signature` signs exactly `message` under one of `keys` (texts as ReadPublicKey
// takes them; a key that does not read counts as no key).
bool SignedByOneOf(std::string_view message, const Ed25519Signature& signature,
                   const std::vector<std::string>& keys);

}  // namespace tarn
