#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/firmware_downloader.h"
#include "sim/content_server/content_server.h"
#include "tests/support/temp_folder.h"

namespace tarn::testing {

// A content server on 127.0.0.1 and a downloader whose working folder is a fresh temp folder.
// Time-outs are short so that hung transfers end quickly.
class ContentFixture : public ::testing::Test {
  protected:
    void StartServer(sim::ContentOptions options = {}, std::vector<std::string> keys = {}) {
        server = std::make_unique<sim::ContentServer>(options);
        ASSERT_TRUE(server->Start());
        Config config;
        config.manifestPublicKeys = std::move(keys);
        config.httpConnectTimeoutMs = 2000;
        config.httpStallTimeoutMs = 400;
        downloader = std::make_unique<CFirmwareDownloader>(config, folder.Path() + "/");
    }
    void SetUp() override { StartServer(); }
    void TearDown() override {
        downloader.reset();
        if (server) server->Stop();
    }

    std::string Bytes(FirmwareItem item) const { return server->FileBytes(item); }

    TempFolder folder;
    std::unique_ptr<sim::ContentServer> server;
    std::unique_ptr<CFirmwareDownloader> downloader;
};

}  // namespace tarn::testing
