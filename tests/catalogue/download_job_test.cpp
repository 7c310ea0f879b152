/*
 * Runs download jobs against a local content server and checks which files reach the working
 * folder, how progress is counted and that only one job runs at a time. RunJob serves the tests
 * that need only the outcome: it fetches the manifest, starts a job for a mask, waits for it and
 * checks the flags. The manifest has to come first, because the job takes its sizes and URLs from
 * it. Tests that act during a transfer skip RunJob and set a Slow or Stall fault after the
 * manifest is in. Calling StartServer again replaces server and downloader but keeps the folder.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/catalogue/content_fixture.h"

namespace tarn::testing {
namespace {

using sim::ContentFault;
namespace fs = std::filesystem;

class DownloadJobTest : public ContentFixture {
  protected:
    // Fetches the manifest and runs one job to its end.
    void RunJob(UpdateMask mask) {
        downloader->FetchManifest(server->ManifestUrl());
        ASSERT_EQ(downloader->valid, 1);
        // Clears the result of an earlier run on the same downloader, so that a 1 seen afterwards
        // comes from this job. The ASSERTs here leave only RunJob; the calling test goes on.
        downloader->succeeded = 0;
        ASSERT_TRUE(downloader->StartDownloadJob(mask));
        downloader->WaitForJob();
        EXPECT_EQ(downloader->busy, 0);
        EXPECT_EQ(downloader->jobMask, mask);
        // The flags are 0 or 1, so unequal means that exactly one of them is set.
        EXPECT_NE(downloader->failed, downloader->succeeded);
    }
    std::string Stored(const std::string& path) const {
        // The marker keeps a missing file apart from an empty one.
        return fs::exists(path) ? ReadFile(path) : "<none>";
    }
    int Requests(FirmwareItem item) const {
        int count = 0;
        // Counts over the server's whole life, so requests of several jobs add up until
        // StartServer makes a new server.
        for (const auto& request : server->Requests())
            count += request.target == server->FilePath(item);
        return count;
    }
};

// Which files a mask fetches and what it counts in `total` (sizes: MCU 40, DSP 24, EU, US and
// TW 16 blocks each).
TEST_F(DownloadJobTest, MaskPicksFilesAndTotal) {
    struct Case {
        UpdateMask mask;
        const char* wifi;  // item key of the Wi-Fi file, or nullptr
        int total;
    };
    // `total` adds up the sizes of the bits in the mask, not of the files fetched. For 0x0C it is
    // 16 + 16 = 32, although 40 + 24 + 16 = 80 blocks arrive, so progress ends at 80 * 1000 / 32 =
    // 2500. For 0x04 it ends at 80 * 1000 / 16 = 5000. Readers of progress must therefore expect
    // values above 1000.
    const Case cases[] = {
        {0x01 | 0x02 | 0x08, "WiFi_US_FW", 40 + 24 + 16},
        {0x04, "WiFi_EU_FW", 16},  // MCU and DSP still fetched; progress passes 1000
        {0x0C, "WiFi_EU_FW", 32},  // first Wi-Fi bit wins, US is not fetched
        {0x18, "WiFi_US_FW", 32},
        {0x10, "WiFi_TW_FW", 16},
        {0x03, nullptr, 64},
        {0x00, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << int(c.mask));
        RunJob(c.mask);
        EXPECT_EQ(downloader->succeeded, 1);
        EXPECT_EQ(downloader->total, c.total);
        EXPECT_EQ(Stored(downloader->McuPath()), Bytes(FirmwareItem::Mcu));
        EXPECT_EQ(Stored(downloader->DspPath()), Bytes(FirmwareItem::Dsp));
        std::string wifi = "<none>";
        for (const auto& info : kFirmwareItems)
            if (c.wifi && std::string(c.wifi) == info.manifestKey) wifi = Bytes(info.item);
        EXPECT_EQ(Stored(downloader->WifiPath()), wifi);
        // A total of 0 cannot be divided by, so progress has to stay at 0 although MCU and DSP are
        // still fetched.
        if (c.total == 0) {
            EXPECT_EQ(downloader->progress, 0);
        } else {
            EXPECT_EQ(downloader->progress, downloader->blocks * 1000 / c.total);
            EXPECT_GE(downloader->progress, 1000);
        }
    }
    EXPECT_EQ(Requests(FirmwareItem::WifiUs), 2);  // 0x01|0x02|0x08 and 0x18 only
}

TEST_F(DownloadJobTest, AllSizesZeroKeepsProgressAtZero) {
    sim::ContentOptions options;
    for (auto& item : options.items) {
        item.sizeBlocks = 0;
        // 1000 bytes do not fill a block of 1024, so `blocks` stays at 0 while the files still
        // arrive whole.
        item.bytes = 1000;  // within one block of the announced 0 KiB
    }
    StartServer(options);
    RunJob(0x07);
    EXPECT_EQ(downloader->succeeded, 1);
    EXPECT_EQ(downloader->total, 0);
    EXPECT_EQ(downloader->blocks, 0);
    EXPECT_EQ(downloader->progress, 0);
    EXPECT_EQ(Stored(downloader->WifiPath()), Bytes(FirmwareItem::WifiEu));
}

// A failed file marks the job failed; the other files are still fetched.
TEST_F(DownloadJobTest, FailuresDoNotStopLaterFiles) {
    struct Case {
        const char* name;
        sim::ContentOptions options;
        ContentFault fault;  // on the DSP file
    };
    sim::ContentOptions missingDsp;
    // items[1] is the DSP entry, the one file that each case spoils.
    missingDsp.items[1].offered = false;  // empty URL
    sim::ContentOptions wrongSha;
    wrongSha.items[1].sha = sim::ContentItem::Sha::Wrong;
    const Case cases[] = {
        {"missing item", missingDsp, ContentFault::None},
        {"wrong sha256", wrongSha, ContentFault::None},
        {"404", {}, ContentFault::NotFound},
        {"cut off", {}, ContentFault::CutOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(c.options);
        server->SetFault(c.fault, server->FilePath(FirmwareItem::Dsp));
        // 0x0B asks for MCU, DSP and the US Wi-Fi file, so there is a good file besides the DSP on
        // both sides of the failure.
        RunJob(0x0B);
        EXPECT_EQ(downloader->failed, 1);
        EXPECT_EQ(downloader->succeeded, 0);
        EXPECT_EQ(Stored(downloader->McuPath()), Bytes(FirmwareItem::Mcu));
        // Only the full content is ruled out here; whether a failed transfer leaves nothing or
        // something else is left open.
        EXPECT_NE(Stored(downloader->DspPath()), Bytes(FirmwareItem::Dsp));
        EXPECT_EQ(Stored(downloader->WifiPath()), Bytes(FirmwareItem::WifiUs));
    }
}

TEST_F(DownloadJobTest, RightSha256Passes) {
    sim::ContentOptions options;
    for (auto& item : options.items) item.sha = sim::ContentItem::Sha::Right;
    StartServer(options);
    RunJob(0x07);
    EXPECT_EQ(downloader->succeeded, 1);
}

TEST_F(DownloadJobTest, OldFilesAreDeletedAtTheStart) {
    // Mask 0x03 has no Wi-Fi bit, so no download can overwrite this file. Its absence afterwards
    // proves that the job deleted it.
    folder.Write("WIFITarnUpdate.fw", "stale");
    RunJob(0x03);
    EXPECT_EQ(Stored(downloader->WifiPath()), "<none>");
    downloader->DeleteFirmwareFiles();
    EXPECT_FALSE(fs::exists(downloader->McuPath()));
    EXPECT_FALSE(fs::exists(downloader->DspPath()));
    EXPECT_TRUE(fs::exists(downloader->ManifestPath()));
}

TEST_F(DownloadJobTest, StartingTwiceWhileBusyStartsOnce) {
    downloader->FetchManifest(server->ManifestUrl());
    // Set only after the manifest is in, and without a path, so it slows the firmware files and
    // keeps the job busy long enough for the second start to meet it.
    server->SetFault(ContentFault::Slow);
    EXPECT_TRUE(downloader->StartDownloadJob(0x03));
    // `busy` must already be 1 when StartDownloadJob returns; if the job's thread set it later, a
    // quick second call could slip through.
    EXPECT_EQ(downloader->busy, 1);
    EXPECT_FALSE(downloader->StartDownloadJob(0x03));
    // Polled from this thread the way the supervisor does.
    while (downloader->busy) {
        const int progress = downloader->progress;
        EXPECT_GE(progress, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    downloader->WaitForJob();
    EXPECT_EQ(downloader->succeeded, 1);
    EXPECT_EQ(Requests(FirmwareItem::Mcu), 1);
    // Once it is over it can start again.
    server->ClearFaults();
    EXPECT_TRUE(downloader->StartDownloadJob(0x03));
    downloader->WaitForJob();
    EXPECT_EQ(Requests(FirmwareItem::Mcu), 2);
}

TEST_F(DownloadJobTest, StartsFromManyThreadsRunOneJob) {
    downloader->FetchManifest(server->ManifestUrl());
    server->SetFault(ContentFault::Slow);
    // Atomic because the four threads add to it at once. Exactly one may win, so testing and
    // setting `busy` has to be a single step in the downloader.
    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    starters.reserve(4);
    for (int i = 0; i < 4; ++i)
        starters.emplace_back([&] { started += downloader->StartDownloadJob(0x03) ? 1 : 0; });
    for (auto& thread : starters) thread.join();
    downloader->WaitForJob();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Requests(FirmwareItem::Mcu), 1);
}

TEST_F(DownloadJobTest, DestroyingTheDownloaderEndsAStalledJob) {
    Config config;
    config.httpStallTimeoutMs = 600000;  // only the stop can end the transfer
    // The "other-" ending keeps this downloader's files apart from those of the fixture's own,
    // which shares the folder.
    auto patient = std::make_unique<CFirmwareDownloader>(config, folder.Path() + "/other-");
    patient->FetchManifest(server->ManifestUrl());
    server->SetFault(ContentFault::Stall);
    ASSERT_TRUE(patient->StartDownloadJob(0x03));
    // Gives the job time to reach the stalled transfer, so that the reset interrupts one under
    // way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(patient->busy, 1);
    const auto start = std::chrono::steady_clock::now();
    patient.reset();  // stops the transfer and joins the job's thread
    // The stall limit is ten minutes, so an end within 3 seconds can only come from the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(DownloadJobTest, ResetDownloadState) {
    RunJob(0x0B);
    // Set by hand, so that the check for 0 below has something to clear.
    downloader->toolExpired = 1;
    downloader->ResetDownloadState();
    EXPECT_EQ(downloader->jobMask, 0);
    EXPECT_EQ(downloader->SizeOf(FirmwareItem::Mcu), 0);
    EXPECT_EQ(downloader->SizeOf(FirmwareItem::Dsp), 0);
    EXPECT_EQ(downloader->SizeOf(FirmwareItem::WifiUs), 16);  // Wi-Fi sizes stay
    EXPECT_EQ(downloader->blocks, 0);
    EXPECT_EQ(downloader->progress, 0);
    // The total goes back to 10000, not to 0 like the other counters.
    EXPECT_EQ(downloader->total, 10000);
    EXPECT_EQ(downloader->valid, 0);
    EXPECT_EQ(downloader->failed, 0);
    EXPECT_EQ(downloader->succeeded, 0);
    EXPECT_EQ(downloader->toolExpired, 0);
    // Versions and URLs stay readable although `valid` is 0 again, so their presence does not mean
    // that the manifest still counts as fetched.
    EXPECT_EQ(downloader->VersionOf(FirmwareItem::Mcu).ToString(), "1.2.3");
    EXPECT_EQ(downloader->UrlOf(FirmwareItem::Mcu), server->FileUrl(FirmwareItem::Mcu));
}

}  // namespace
}  // namespace tarn::testing
