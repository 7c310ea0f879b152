// Detached Ed25519 signatures of the manifest: the readings of keys and signature files, and a
// manifest taken or refused by the downloader as its signature and the keys say.
#include "catalogue/manifest_signature.h"

#include <filesystem>

#include "sim/content_server/ed25519_signer.h"
#include "tests/catalogue/content_fixture.h"

namespace tarn::testing {
namespace {

TEST(ManifestSignature, KeysAndSignatureFilesAreReadOnlyWhole) {
    const sim::Ed25519Signer signer;
    ASSERT_TRUE(signer.Ok());
    const std::string key = signer.PublicKeyBase64();
    EXPECT_TRUE(ReadPublicKey(key));
    EXPECT_TRUE(ReadPublicKey(" " + key + "\n"));
    for (const std::string& bad : {std::string(), key.substr(0, 40), key + "AAAA", key + "!",
                                   std::string("not base64 at all"), std::string(44, '=')})
        EXPECT_FALSE(ReadPublicKey(bad)) << bad;

    const std::string raw = signer.Sign("text");
    const std::string base64 = signer.SignBase64("text");
    ASSERT_EQ(raw.size(), 64u);
    EXPECT_TRUE(ReadSignatureFile(raw));
    EXPECT_TRUE(ReadSignatureFile(base64 + "\n"));
    EXPECT_TRUE(ReadSignatureFile(base64.substr(0, 40) + "\r\n" + base64.substr(40)));
    for (const std::string& bad : {std::string(), raw.substr(1), raw + "x", base64.substr(4),
                                   std::string(5000, 'A'), std::string("<html>404</html>")})
        EXPECT_FALSE(ReadSignatureFile(bad)) << bad;
}

TEST(ManifestSignature, OnlyTheExactBytesUnderOneOfTheKeysVerify) {
    const sim::Ed25519Signer signer, stranger;
    const auto signature = ReadSignatureFile(signer.Sign("{\"MCU_FW\": {}}"));
    ASSERT_TRUE(signature);
    const std::string mine = signer.PublicKeyBase64(), theirs = stranger.PublicKeyBase64();
    EXPECT_TRUE(SignedByOneOf("{\"MCU_FW\": {}}", *signature, {mine}));
    EXPECT_TRUE(SignedByOneOf("{\"MCU_FW\": {}}", *signature, {"junk", theirs, mine}));
    EXPECT_FALSE(SignedByOneOf("{\"MCU_FW\": {}} ", *signature, {mine}));
    EXPECT_FALSE(SignedByOneOf("{\"MCU_FW\": {}}", *signature, {theirs}));
    EXPECT_FALSE(SignedByOneOf("{\"MCU_FW\": {}}", *signature, {}));
}

// With keys set a manifest is taken only when signed by one of them; without keys as before.
class SignedManifestTest : public ContentFixture {
  protected:
    void SetUp() override {}
};

TEST_F(SignedManifestTest, TakenOrRefusedAsTheSignatureSays) {
    const sim::Ed25519Signer stranger;
    struct Case {
        const char* name;
        bool serverSigns;
        const char* keys;  // "server", "stranger" or "none"
        sim::ContentFault signatureFault;
        const char* refusal;  // in LastFailure(); nullptr: taken
    };
    const Case cases[] = {
        {"signed", true, "server", sim::ContentFault::None, nullptr},
        {"no key, unsigned", false, "none", sim::ContentFault::None, nullptr},
        {"no key, signed", true, "none", sim::ContentFault::None, nullptr},
        {"unsigned", false, "server", sim::ContentFault::None,
         "refused: its signature could not be fetched ("},
        {"badly signed", true, "server", sim::ContentFault::WrongSignature,
         "refused: its signature at "},
        {"signed by another", true, "stranger", sim::ContentFault::None,
         "does not sign it under any of the manifestPublicKeys"},
        {"no signature there", true, "server", sim::ContentFault::ToolExpired,
         "is no Ed25519 signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ContentOptions options;
        options.signManifest = true;  // for the key; an unsigned server 404s the signature
        server = std::make_unique<sim::ContentServer>(options);
        ASSERT_TRUE(server->Start());
        std::vector<std::string> keys;
        if (std::string(c.keys) == "server") keys = {server->PublicKeyBase64()};
        if (std::string(c.keys) == "stranger") keys = {stranger.PublicKeyBase64()};
        const std::string signature = std::string(sim::ContentServer::kManifestPath) + ".sig";
        if (!c.serverSigns) server->SetFault(sim::ContentFault::NotFound, signature);
        if (c.signatureFault != sim::ContentFault::None)
            server->SetFault(c.signatureFault, signature);
        Config config;
        config.manifestPublicKeys = keys;
        CFirmwareDownloader fetcher(config, folder.Path() + "/");
        fetcher.FetchManifest(server->ManifestUrl());
        if (!c.refusal) {
            EXPECT_EQ(fetcher.valid, 1) << fetcher.LastFailure();
            EXPECT_EQ(fetcher.VersionOf(FirmwareItem::Mcu).ToString(), "1.2.3");
        } else {
            EXPECT_EQ(fetcher.valid, 0);
            EXPECT_NE(fetcher.LastFailure().find(c.refusal), std::string::npos)
                << fetcher.LastFailure();
            EXPECT_EQ(fetcher.LastFailure().rfind(server->ManifestUrl() + ": refused: ", 0), 0u);
            // Nothing of the refused manifest stays to be used.
            EXPECT_FALSE(std::filesystem::exists(fetcher.ManifestPath()));
            EXPECT_EQ(fetcher.VersionOf(FirmwareItem::Mcu).ToString(), "0.0.0");
        }
        server->Stop();
    }
}

}  // namespace
}  // namespace tarn::testing
