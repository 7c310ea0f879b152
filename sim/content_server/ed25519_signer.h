#pragma once

#include <memory>
#include <string>
#include <string_view>

// A key pair made fresh for one signer: the content server signs its manifest with one, and
// tests sign with another to play a stranger.
namespace tarn::sim {

class Ed25519Signer {
  public:
    Ed25519Signer();  // makes the key pair; Ok() says whether OpenSSL could
    ~Ed25519Signer();
    Ed25519Signer(const Ed25519Signer&) = delete;
    Ed25519Signer& operator=(const Ed25519Signer&) = delete;

    bool Ok() const { return key_ != nullptr; }
    // The public key as the manifestPublicKeys setting takes it: base64 of its 32 bytes.
    std::string PublicKeyBase64() const;
    // The 64 bytes of the signature of `message`, raw or in base64 (as a .sig file holds it).
    std::string Sign(std::string_view message) const;
    std::string SignBase64(std::string_view message) const;

  private:
    struct Key;
    Key* key_ = nullptr;
};

}  // namespace tarn::sim
