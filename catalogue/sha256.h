#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tarn {

// Incremental SHA-256 (OpenSSL EVP), for checking downloaded files as they arrive.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    // Lower-case hex of the digest; ends the computation.
    std::string HexDigest();

    static std::string Of(const std::string& data);

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace tarn
