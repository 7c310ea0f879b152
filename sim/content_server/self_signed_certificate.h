#pragma once

#include <memory>
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace tarn::sim {

// A throw-away certificate for 127.0.0.1 (P-256 key, valid for a day) for the https
// variant of the simulated servers.
struct SelfSignedCertificate {
    std::unique_ptr<X509, void (*)(X509*)> certificate{nullptr, nullptr};
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, nullptr};
    std::string pem;  // the certificate in PEM form, for clients that trust it
};

// Empty pointers when OpenSSL fails.
SelfSignedCertificate MakeSelfSignedCertificate();

}  // namespace tarn::sim
