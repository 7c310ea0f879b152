// The downloader against content servers that lie, never stop or trickle, and against a user
// who closes in the middle: bounded on disk and in time, nothing partial left behind.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/catalogue/content_fixture.h"
#include "tests/catalogue/hostile_server.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class HostileServerTest : public ContentFixture {
  protected:
    std::string Target() const { return folder.File("target.bin"); }
    // Every file the folder holds (the manifest's own name and any partial file).
    std::vector<std::string> FilesLeft() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::unique_ptr<CFirmwareDownloader> Downloader(int transferMs, int stallMs = 30000) {
        Config config;
        config.httpConnectTimeoutMs = 2000;
        config.httpStallTimeoutMs = stallMs;
        config.httpTransferTimeoutMs = transferMs;
        return std::make_unique<CFirmwareDownloader>(config, folder.Path() + "/");
    }
};

// An endless manifest is cut at 1 MiB and refused; neither it nor a partial file stays.
TEST_F(HostileServerTest, EndlessManifestIsCappedAndRemoved) {
    HostileServer endless(HostileServer::Bytes(-1));
    auto capped = Downloader(60000, 10000);  // only the cap may end it, also under TSan
    capped->FetchManifest(endless.Url());
    EXPECT_EQ(capped->valid, 0);
    EXPECT_TRUE(FilesLeft().empty());
    EXPECT_NE(capped->LastFailure().find("grew past 1048576 bytes"), std::string::npos)
        << capped->LastFailure();

    // A large manifest with its length announced is refused as soon as it passes the cap.
    HostileServer large(HostileServer::Bytes(100 << 20), std::chrono::milliseconds(0), 100 << 20);
    capped->FetchManifest(large.Url());
    EXPECT_EQ(capped->valid, 0);
    EXPECT_TRUE(FilesLeft().empty());
    large.Stop();
    EXPECT_LT(large.Sent(), std::size_t{100} << 20);
}

// A firmware file is held to the size the manifest announces: one block of slack either way
// (sizes are whole KiB), never more on disk than that, and a negative size takes nothing.
TEST_F(HostileServerTest, AnnouncedSizeIsEnforced) {
    struct Case {
        const char* name;
        long long bodyBytes;  // < 0: endless
        std::int32_t announcedKiB;
        std::uint8_t result;
    };
    const Case cases[] = {
        {"exact", 10240, 10, kDownloadComplete},
        {"rounded up by the manifest", 9217, 10, kDownloadComplete},
        {"one block short", 9216, 10, kDownloadComplete},
        {"more than a block short", 9215, 10, kDownloadReadFailed},
        {"one block long", 11264, 10, kDownloadComplete},
        {"more than a block long", 11265, 10, kDownloadReadFailed},
        {"50 MB announced as 10 KiB", 50 << 20, 10, kDownloadReadFailed},
        {"endless", -1, 10, kDownloadReadFailed},
        {"negative size", 100, -1000, kDownloadReadFailed},
        {"empty for a negative size", 0, -1, kDownloadReadFailed},
    };
    auto limited = Downloader(60000, 10000);  // only the size rules may end it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer hostile(HostileServer::Bytes(c.bodyBytes));
        fs::remove(Target());
        EXPECT_EQ(limited->DownloadUrlToFile(hostile.Url(), Target(), "", c.announcedKiB), c.result)
            << limited->LastFailure();
        if (c.result == kDownloadComplete)
            EXPECT_EQ(fs::exists(Target()) ? fs::file_size(Target()) : 0,
                      static_cast<std::uintmax_t>(c.bodyBytes));
        else
            EXPECT_FALSE(fs::exists(Target()));
        hostile.Stop();
        if (c.bodyBytes < 0 || c.bodyBytes > (1 << 20)) {
            EXPECT_LT(hostile.Sent(), std::size_t{8} << 20) << "stopped early";
        }
    }
}

// A size of 0 in the manifest means that it does not give the size: a body of any length up to
// the cap is taken, and the cap holds an answer that never ends.
TEST_F(HostileServerTest, UnannouncedSizeIsBoundedByTheCap) {
    constexpr long long kCap = CFirmwareDownloader::kMaxUnannouncedFileBytes;
    ASSERT_EQ(kCap, 16 << 20);
    struct Case {
        const char* name;
        long long bodyBytes;  // < 0: endless
        std::uint8_t result;
    };
    const Case cases[] = {
        {"empty", 0, kDownloadComplete},
        {"more than a block", 1025, kDownloadComplete},
        {"an image of 3 MiB", 3 << 20, kDownloadComplete},
        {"the cap", kCap, kDownloadComplete},
        {"a byte past the cap", kCap + 1, kDownloadReadFailed},
        {"endless", -1, kDownloadReadFailed},
    };
    auto limited = Downloader(60000, 10000);  // only the cap may end it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer hostile(HostileServer::Bytes(c.bodyBytes));
        fs::remove(Target());
        EXPECT_EQ(limited->DownloadUrlToFile(hostile.Url(), Target(), "", 0), c.result)
            << limited->LastFailure();
        hostile.Stop();
        if (c.result == kDownloadComplete) {
            EXPECT_EQ(fs::exists(Target()) ? fs::file_size(Target()) : 0,
                      static_cast<std::uintmax_t>(c.bodyBytes));
            continue;
        }
        EXPECT_FALSE(fs::exists(Target()));
        EXPECT_NE(limited->LastFailure().find(
                      "grew past 16777216 bytes, the most taken for a file whose size the "
                      "manifest does not give"),
                  std::string::npos)
            << limited->LastFailure();
        EXPECT_LT(hostile.Sent(), static_cast<std::size_t>(2 * kCap)) << "stopped early";
    }
}

// A job takes a file the manifest gives as 0 KiB, still held to its sha256 when one is given.
TEST_F(HostileServerTest, JobTakesAFileWhoseSizeIsNotGiven) {
    using Sha = sim::ContentItem::Sha;
    for (Sha sha : {Sha::None, Sha::Right, Sha::Wrong}) {
        SCOPED_TRACE(static_cast<int>(sha));
        sim::ContentOptions options;
        options.items[0].sizeBlocks = 0;  // MCU: 40 KiB served
        options.items[0].sha = sha;
        StartServer(options);
        downloader->FetchManifest(server->ManifestUrl());
        ASSERT_EQ(downloader->valid, 1);
        ASSERT_EQ(downloader->SizeOf(FirmwareItem::Mcu), 0);
        ASSERT_TRUE(downloader->StartDownloadJob(0x01));
        downloader->WaitForJob();
        if (sha == Sha::Wrong) {
            EXPECT_EQ(downloader->failed, 1);
            EXPECT_FALSE(fs::exists(downloader->McuPath()));
            continue;
        }
        EXPECT_EQ(downloader->failed, 0) << downloader->LastFailure();
        EXPECT_EQ(downloader->succeeded, 1);
        EXPECT_EQ(ReadFile(downloader->McuPath()), Bytes(FirmwareItem::Mcu));
    }
}

// The job refuses a file of another size than announced, so nothing reaches the speaker.
TEST_F(HostileServerTest, JobRefusesAFileOfAnotherSize) {
    sim::ContentOptions options;
    options.items[1].sizeBlocks = 10;  // DSP: 24 KiB served, 10 KiB announced
    StartServer(options);
    downloader->FetchManifest(server->ManifestUrl());
    ASSERT_EQ(downloader->valid, 1);
    ASSERT_TRUE(downloader->StartDownloadJob(0x03));
    downloader->WaitForJob();
    EXPECT_EQ(downloader->failed, 1);
    EXPECT_TRUE(fs::exists(downloader->McuPath()));
    EXPECT_FALSE(fs::exists(downloader->DspPath()));
}

// Absurd sizes never turn the progress negative (it once showed as "-1024000%").
TEST(DownloadProgressTest, NegativeSizesCountAsNothing) {
    TempFolder folder;
    sim::ContentOptions options;
    sim::ContentServer server(options);
    ASSERT_TRUE(server.Start());
    CFirmwareDownloader downloader(Config(), folder.Path() + "/");
    downloader.FetchManifest(server.ManifestUrl());
    downloader.size[ItemSlot(FirmwareItem::Mcu)] = -1024000;  // as a hostile manifest says
    ASSERT_TRUE(downloader.StartDownloadJob(0x01 | 0x02));
    downloader.WaitForJob();
    EXPECT_EQ(downloader.total, 24);  // the DSP file's size alone
    EXPECT_GE(downloader.progress, 0);
    EXPECT_EQ(downloader.failed, 1);  // the MCU file cannot have a negative size
    server.Stop();
}

// A trickle never stalls, so only the overall deadline ends it.
TEST_F(HostileServerTest, TrickleEndsAtTheTransferDeadline) {
    HostileServer trickle([](std::size_t) { return std::string("{\""); },
                          std::chrono::milliseconds(100));
    auto patient = Downloader(1000);
    const auto start = Clock::now();
    patient->FetchManifest(trickle.Url());
    const auto took = Clock::now() - start;
    EXPECT_EQ(patient->valid, 0);
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(FilesLeft().empty());
    EXPECT_NE(patient->LastFailure().find("not complete within 1000 ms"), std::string::npos)
        << patient->LastFailure();

    // A firmware file gets the time its announced size needs on top (here 1 MiB: 64 s).
    fs::remove(Target());
    std::atomic<bool> done{false};
    std::uint8_t result = 0;
    std::thread slow([&] {
        result = patient->DownloadUrlToFile(trickle.Url(), Target(), "", 1024);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(done.load());
    patient->CancelTransfers();
    slow.join();
    EXPECT_EQ(result, kDownloadReadFailed);
    EXPECT_FALSE(fs::exists(Target()));
}

// Closing, or a signal's flag, ends a transfer at once however the server behaves; the
// partial file goes with it.
TEST_F(HostileServerTest, CloseEndsATransferPromptly) {
    struct Case {
        const char* name;
        std::chrono::milliseconds pause;
        bool byFlag;
    };
    const Case cases[] = {
        {"1 byte per 10 s, closed", std::chrono::milliseconds(10000), false},
        {"2 bytes per second, closed", std::chrono::milliseconds(500), false},
        {"2 bytes per second, signal", std::chrono::milliseconds(500), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer trickle([](std::size_t) { return std::string("{"); }, c.pause);
        auto patient = Downloader(600000, 600000);
        std::atomic<int> signalFlag{0};
        patient->AbortWhen(&signalFlag);
        std::atomic<bool> started{false};
        std::thread fetch([&] {
            started = true;
            patient->FetchManifest(trickle.Url());
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = Clock::now();
        if (c.byFlag)
            signalFlag = 15;
        else
            patient->CancelTransfers();
        fetch.join();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(patient->valid, 0);
        EXPECT_TRUE(FilesLeft().empty());
        // Once closed, no later transfer starts.
        if (!c.byFlag) {
            EXPECT_NE(patient->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu), Target()),
                      kDownloadComplete);
        }
        trickle.Stop();
    }
}

// Fetches running at once (several checks on one working folder) never take one another's
// file.
TEST_F(HostileServerTest, ConcurrentManifestFetchesAllSucceed) {
    constexpr int kFetchers = 6, kRounds = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(kFetchers);
    for (int i = 0; i < kFetchers; ++i) {
        threads.emplace_back([&] {
            CFirmwareDownloader own(Config(), folder.Path() + "/");
            for (int round = 0; round < kRounds; ++round) {
                own.FetchManifest(server->ManifestUrl());
                if (own.valid != 1) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(FilesLeft(), std::vector<std::string>{kManifestFileName});
}

}  // namespace
}  // namespace tarn::testing
