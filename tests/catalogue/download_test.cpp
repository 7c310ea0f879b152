/*
 * Runs real transfers through the downloader against servers on the loopback interface, then
 * checks the result code, the file on disk and the progress and failure fields. A test starts with
 * the fixture's own server, downloader and empty target path; tests that need an answer the
 * simulator does not give start a small HTTP server with a handler of their own. A download
 * refuses a target that already exists, so a test that downloads repeatedly has to clear the path
 * between successful runs. Proxy variables and the file size limit belong to the whole process, so
 * they are set just before one transfer and taken back right after it.
 */
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <httplib.h>

#include "catalogue/sha256.h"
#include "tests/catalogue/content_fixture.h"
#include "tests/support/loopback_listener.h"

namespace tarn::testing {
namespace {

using sim::ContentFault;
namespace fs = std::filesystem;

// An HTTP server on 127.0.0.1 at a free port that answers every GET with `answer`, serving on a
// thread of its own until Stop or its end.
class LocalServer {
  public:
    // Returns only once the server is running, so a test can use Url() at once and a following
    // Stop finds something to stop.
    explicit LocalServer(httplib::Server::Handler answer) {
        server_.Get(".*", std::move(answer));
        // Binding comes before the thread starts: the system picks the port here, and port_ is
        // only read afterwards.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server is stopped, hence the separate thread.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Also covers a test that returns early at a failed ASSERT: destroying a thread that is still
    // joinable would end the whole program.
    ~LocalServer() { Stop(); }
    // The serving thread holds `this`, so the object must stay where it was built.
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // May be called twice, by the test and then by the destructor: after the first join the thread
    // is no longer joinable. Once it returns no handler is running, so a test can read what its
    // handler wrote without a lock.
    void Stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class DownloadTest : public ContentFixture {
  protected:
    // Only a path: the download has to create the file itself.
    std::string Target() const { return folder.File("target.bin"); }
};

TEST_F(DownloadTest, CompleteFileIsStoredByteForByte) {
    EXPECT_EQ(downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu), Target()),
              kDownloadComplete);
    EXPECT_EQ(ReadFile(Target()), Bytes(FirmwareItem::Mcu));
    // Masks the three permission bits for other users: mode 0640 passes, while 0644 leaves 0004
    // and fails.
    EXPECT_EQ(fs::status(Target()).permissions() & fs::perms::others_all, fs::perms::none);
}

TEST_F(DownloadTest, RequestsBypassCaches) {
    downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Dsp), Target());
    // Exactly one entry is expected, so a repeated request would fail here too.
    auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].cacheControl, "no-cache");
}

TEST_F(DownloadTest, ExistingFileIsLeftUntouched) {
    folder.Write("target.bin", "old");
    EXPECT_EQ(downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu), Target()),
              kDownloadFileExists);
    EXPECT_EQ(ReadFile(Target()), "old");
    // No request was made, so the check for an existing file comes before any contact with the
    // server.
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(DownloadTest, ExistingSymlinkIsNotFollowed) {
    const std::string victim = folder.Write("victim", "keep");
    // The link itself occupies the target path. Writing through it would change the file it points
    // to, which must still read "keep".
    fs::create_symlink(victim, Target());
    EXPECT_EQ(downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu), Target()),
              kDownloadFileExists);
    EXPECT_EQ(ReadFile(victim), "keep");
}

TEST_F(DownloadTest, FileThatCannotBeCreated) {
    // The parent folder does not exist and the downloader is expected to report that, not to
    // create it.
    EXPECT_EQ(downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu),
                                            folder.File("missing/target.bin")),
              kDownloadCannotCreate);
    EXPECT_EQ(downloader->LastFailure(),
              folder.File("missing/target.bin") + ": No such file or directory");
    // The local file is opened before the server is asked, so a bad path costs no request.
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(DownloadTest, AddressesThatCannotBeOpenedLeaveNoFile) {
    // The port of the running server, so that the ftp and https rows fail on their scheme or
    // handshake and not because nobody listens.
    const std::string port = std::to_string(server->Port());
    const std::string cases[] = {
        "",                                                                   // item missing
        "not a url",                                                          //
        "http://127.0.0.1:" + std::to_string(ReleasedLoopbackPort()) + "/x",  // refused
        "ftp://127.0.0.1:" + port + "/x",                                     // not http(s)
        "file:///etc/hostname",                                               // local files never
        "https://127.0.0.1:" + port + "/x",                                   // no TLS there
    };
    for (const std::string& url : cases) {
        // Keeps a file left by one row from turning the next row's result into
        // kDownloadFileExists.
        fs::remove(Target());
        EXPECT_EQ(downloader->DownloadUrlToFile(url, Target()), kDownloadCannotOpenUrl) << url;
        EXPECT_FALSE(fs::exists(Target())) << url;
        EXPECT_NE(downloader->LastFailure(), "") << url;
    }
}

// Every fault of the simulator, through libcurl: result and what is left on disk.
TEST_F(DownloadTest, ServerFaults) {
    struct Case {
        const char* name;
        ContentFault fault;
        std::uint8_t result;
        enum { Whole, Removed } file;
    };
    // An error status counts as an address that could not be opened; a transfer that breaks off or
    // falls silent counts as a failed read. The slow row has to complete under the same 400 ms
    // stall limit that ends the stalled one.
    const Case cases[] = {
        {"404 page", ContentFault::NotFound, kDownloadCannotOpenUrl, Case::Removed},
        {"500 page", ContentFault::ServerError, kDownloadCannotOpenUrl, Case::Removed},
        {"cut off", ContentFault::CutOff, kDownloadReadFailed, Case::Removed},
        {"stalled", ContentFault::Stall, kDownloadReadFailed, Case::Removed},
        {"slow", ContentFault::Slow, kDownloadComplete, Case::Whole},
    };
    const std::string bytes = Bytes(FirmwareItem::WifiEu);
    for (const Case& c : cases) {
        fs::remove(Target());
        server->SetFault(c.fault);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::WifiEu), Target()),
                  c.result)
            << c.name;
        // Far above the fixture's time-outs of 2000 ms and 400 ms, so it catches a hang without
        // depending on exact timing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        // The marker keeps a missing file apart from one that exists but is empty, which would
        // read as "".
        const std::string stored = fs::exists(Target()) ? ReadFile(Target()) : "<none>";
        switch (c.file) {
            case Case::Whole:
                EXPECT_EQ(stored, bytes) << c.name;
                break;
            case Case::Removed:  // a partial file never stays behind
                EXPECT_EQ(stored, "<none>") << c.name;
                break;
        }
    }
}

// A server that accepts the connection and never answers ends at the stall time-out.
TEST_F(DownloadTest, SilentServerTimesOut) {
    const LoopbackListener listener;
    ASSERT_TRUE(listener.ok());
    const auto start = std::chrono::steady_clock::now();
    // With no answer at all the result is that of an address that cannot be opened, unlike the
    // stalled row of ServerFaults, which is a failed read.
    EXPECT_EQ(downloader->DownloadUrlToFile(listener.Url("/x"), Target()), kDownloadCannotOpenUrl);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A connection the server never completes (its accept queue is full, so the handshake is
// dropped) ends at the connection time-out.
TEST_F(DownloadTest, UnansweredConnectionTimesOut) {
    const LoopbackListener listener(0);
    ASSERT_TRUE(listener.ok());
    // Holds the filler connections open until the test ends, so they still occupy the queue during
    // the download.
    std::vector<UniqueFd> fillers;
    fillers.reserve(4);
    for (int i = 0; i < 4; ++i) fillers.push_back(listener.ConnectWithoutWaiting());
    // Gives the kernel time to settle the fillers before the download makes its own attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    Config config;
    config.httpConnectTimeoutMs = 300;
    config.httpStallTimeoutMs = 60000;  // only the connection time-out can end it in time
    // A downloader of its own, because the fixture's stall limit of 400 ms could end the attempt
    // first and hide which time-out worked.
    CFirmwareDownloader patient(config, folder.Path() + "/");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(patient.DownloadUrlToFile(listener.Url("/x"), Target()), kDownloadCannotOpenUrl);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A write that fails (here: the file size limit, as a full disk would) is a failure.
TEST_F(DownloadTest, FailedWriteIsAFailure) {
    // By default this signal ends the process. Ignored, it lets the write fail with an error
    // instead, whose text is checked below.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    rlimit small = old;
    // The MCU file has 40 * 1024 bytes, so the limit is hit after the first 2 of its 40 blocks.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::uint8_t result =
        downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu), Target());
    // Restored before the checks, so that nothing written from here on meets the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    // The code is the same as for a broken transfer; only LastFailure() tells the two apart.
    EXPECT_EQ(result, kDownloadReadFailed);
    EXPECT_FALSE(fs::exists(Target()));
    // The reason names the file and the system's word for it, not the server.
    EXPECT_NE(downloader->LastFailure().find(Target() + ": File too large"), std::string::npos)
        << downloader->LastFailure();
}

TEST_F(DownloadTest, Sha256IsCheckedWhenGiven) {
    const std::string url = server->FileUrl(FirmwareItem::Dsp);
    const std::string right = Sha256::Of(Bytes(FirmwareItem::Dsp));
    EXPECT_EQ(downloader->DownloadUrlToFile(url, Target(), right), kDownloadComplete);
    fs::remove(Target());
    // Well formed but not the digest of this file: the transfer itself succeeds, yet the file must
    // not stay.
    EXPECT_EQ(downloader->DownloadUrlToFile(url, Target(), std::string(64, '0')),
              kDownloadReadFailed);
    EXPECT_FALSE(fs::exists(Target()));
    // A text that cannot be a digest fails the download; it does not switch the check off.
    EXPECT_EQ(downloader->DownloadUrlToFile(url, Target(), "invalid"), kDownloadReadFailed);
    EXPECT_FALSE(fs::exists(Target()));
}

TEST(Sha256Test, KnownDigests) {
    // Fixed digests, since Sha256IsCheckedWhenGiven takes its expected value from Sha256 itself
    // and would not notice a wrong algorithm.
    EXPECT_EQ(Sha256::Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::Of("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Progress counts pieces of at most 1024 bytes against `total`.
TEST_F(DownloadTest, ProgressCountsPiecesAgainstTotal) {
    // The numbers below rest on this size: 40 * 1024 bytes make exactly 40 pieces.
    ASSERT_EQ(Bytes(FirmwareItem::Mcu).size(), 40u * 1024);
    downloader->total = 20;
    ASSERT_EQ(downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu), Target()),
              kDownloadComplete);
    EXPECT_EQ(downloader->blocks, 40);
    EXPECT_EQ(downloader->progress, 2000)
        << "40 blocks of a total of 20: twice the whole, unclamped";

    // With a total of 0 nothing is counted.
    fs::remove(Target());
    // Cleared because the first download left 40 and 2000 here, which would hide whether the
    // second one counted.
    downloader->blocks = 0;
    downloader->progress = 0;
    downloader->total = 0;
    ASSERT_EQ(downloader->DownloadUrlToFile(server->FileUrl(FirmwareItem::Mcu), Target()),
              kDownloadComplete);
    EXPECT_EQ(downloader->blocks, 0);
    EXPECT_EQ(downloader->progress, 0);
}

TEST_F(DownloadTest, ManifestFetch) {
    downloader->FetchManifest(server->ManifestUrl());
    ASSERT_EQ(downloader->valid, 1);
    EXPECT_EQ(downloader->VersionOf(FirmwareItem::Mcu).ToString(), "1.2.3");
    // Sizes are in blocks of 1024 bytes, the unit `blocks` counts in: 40 for the file of 40 * 1024
    // bytes.
    EXPECT_EQ(downloader->SizeOf(FirmwareItem::Mcu), 40);
    EXPECT_EQ(downloader->UrlOf(FirmwareItem::WifiTw), server->FileUrl(FirmwareItem::WifiTw));
    EXPECT_EQ(ReadFile(downloader->ManifestPath()), server->ManifestText());
    // Counted against the start-up total of 10000: one small piece or a few.
    EXPECT_EQ(downloader->progress, downloader->blocks * 1000 / 10000);
    // Checked separately because progress may still be 0: one block gives 1 * 1000 / 10000, which
    // integer division rounds down to 0.
    EXPECT_GE(downloader->blocks, 1);
}

// Manifest answers of the simulator: what `valid` and `toolExpired` become, and whether the
// earlier manifest's values stay.
TEST_F(DownloadTest, ManifestFaults) {
    struct Case {
        const char* name;
        ContentFault fault;
        int valid, toolExpired;
        const char* mcuVersion;
    };
    // Rows that end with valid 0 keep the earlier version 1.2.3. "Wrong types" is still accepted
    // as a manifest, so its unusable version replaces the earlier one and reads 0.0.0.
    const Case cases[] = {
        {"tool expired", ContentFault::ToolExpired, 0, 1, "1.2.3"},
        {"404", ContentFault::NotFound, 0, 0, "1.2.3"},
        {"500", ContentFault::ServerError, 0, 0, "1.2.3"},
        {"malformed", ContentFault::MalformedJson, 0, 0, "1.2.3"},
        {"array root", ContentFault::ArrayRoot, 0, 0, "1.2.3"},
        {"wrong types", ContentFault::WrongTypes, 1, 0, "0.0.0"},
        {"cut off", ContentFault::CutOff, 0, 0, "1.2.3"},
        {"stalled", ContentFault::Stall, 0, 0, "1.2.3"},
        {"slow", ContentFault::Slow, 1, 0, "1.2.3"},
    };
    for (const Case& c : cases) {
        downloader->ResetDownloadState();
        // Removes the previous row's fault; otherwise the good fetch that sets the earlier values
        // would fail.
        server->ClearFaults();
        downloader->FetchManifest(server->ManifestUrl());
        ASSERT_EQ(downloader->valid, 1);
        // Set only after the good fetch, so 1.2.3 is known to be loaded before the faulty answer
        // arrives.
        server->SetFault(c.fault, sim::ContentServer::kManifestPath);
        downloader->FetchManifest(server->ManifestUrl());
        EXPECT_EQ(downloader->valid, c.valid) << c.name;
        EXPECT_EQ(downloader->toolExpired, c.toolExpired) << c.name;
        EXPECT_EQ(downloader->VersionOf(FirmwareItem::Mcu).ToString(), c.mcuVersion) << c.name;
    }
}

// However the server's pieces arrive, a file counts one block per 1024 bytes, the last one short.
TEST_F(DownloadTest, BlocksFollowTheBytesNotTheDeliveries) {
    struct Case {
        std::size_t piece, bytes;
    };
    // Deliveries and blocks differ on purpose: 7000 bytes in pieces of 700 are 10 deliveries but 7
    // blocks, 6001 in pieces of 1500 are 5 deliveries but 6 blocks, and 1024 in pieces of 100 are
    // 11 deliveries but 1 block.
    const Case cases[] = {{700, 7000}, {1024, 8192}, {1500, 6001}, {100, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        LocalServer answer([&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(c.bytes, "application/octet-stream",
                                     [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The last piece is cut to what remains: at offset 6000
                                         // of 6001 it is 1 byte.
                                         const std::string piece(
                                             std::min(c.piece, c.bytes - offset), 'x');
                                         // The pause keeps the pieces from being merged into one
                                         // delivery on the way.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(3));
                                         return sink.write(piece.data(), piece.size());
                                     });
        });

        fs::remove(Target());
        downloader->blocks = 0;
        downloader->total = 10;
        const std::uint8_t result =
            downloader->DownloadUrlToFile(answer.Url() + "/file.bin", Target());
        answer.Stop();

        ASSERT_EQ(result, kDownloadComplete);
        EXPECT_EQ(fs::file_size(Target()), c.bytes);
        // Rounds up: (7000 + 1023) / 1024 is 7, and an exact 8192 stays at 8. With a total of 10,
        // those 7 blocks give a progress of 700.
        const int expected = static_cast<int>((c.bytes + 1023) / 1024);
        EXPECT_EQ(downloader->blocks, expected);
        EXPECT_EQ(downloader->progress, expected * 1000 / 10);
    }
}

// The expiry answer counts whatever status it comes with; an error page is still no manifest.
TEST_F(DownloadTest, ManifestAnswerIsReadWhateverItsStatus) {
    struct Case {
        int status;
        const char* body;
        int valid, toolExpired;
        std::string reason;  // after the address, in LastFailure(); empty: none
    };
    // The 410 row shows that the expiry words are found inside a page, not only as the whole body.
    // The last row has a good status, so only its content can reveal that it is no manifest.
    const Case cases[] = {
        {200, "Tool Expired.", 0, 1, ""},
        {403, "Tool Expired.", 0, 1, ""},
        {410, "<html><body>Tool Expired.</body></html>", 0, 1, ""},
        {404, "<html><body>Not Found</body></html>", 0, 0, ": HTTP status 404"},
        {407, "Proxy Authentication Required", 0, 0,
         ": HTTP status 407 (the proxy asks for a login)"},
        {200, "<html><body>Welcome to the hotel network</body></html>", 0, 0,
         ": the answer is not a firmware manifest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LocalServer answer([&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "text/html");
        });

        downloader->ResetDownloadState();
        const std::string url = answer.Url() + sim::ContentServer::kManifestPath;
        downloader->FetchManifest(url);
        answer.Stop();

        EXPECT_EQ(downloader->valid, c.valid);
        EXPECT_EQ(downloader->toolExpired, c.toolExpired);
        // The body is kept even with an error status, unlike DownloadUrlToFile, which leaves no
        // file for a 404.
        EXPECT_EQ(ReadFile(downloader->ManifestPath()), c.body);
        EXPECT_EQ(downloader->LastHttpStatus(), c.status);
        EXPECT_EQ(downloader->LastFailure(), c.reason.empty() ? "" : url + c.reason);
    }
}

TEST_F(DownloadTest, HttpsChecksTheCertificate) {
    sim::ContentOptions options;
    options.tls = true;
    // Replaces both the fixture's server and its downloader, so the address has to be taken after
    // this call.
    StartServer(options);
    const std::string url = server->FileUrl(FirmwareItem::Dsp);
    // Makes sure TLS is really in use; over plain http the certificate would play no part.
    ASSERT_EQ(url.rfind("https://", 0), 0u);

    // The simulator's certificate is trusted by nobody: refused.
    EXPECT_EQ(downloader->DownloadUrlToFile(url, Target()), kDownloadCannotOpenUrl);

    fs::remove(Target());
    // The same address and downloader as before: the CA file is the only change that turns the
    // refusal into a success.
    downloader->SetCaFile(folder.Write("ca.pem", server->CertificatePem()));
    EXPECT_EQ(downloader->DownloadUrlToFile(url, Target()), kDownloadComplete);
    EXPECT_EQ(ReadFile(Target()), Bytes(FirmwareItem::Dsp));
}

// http_proxy is honoured: the request goes to the proxy, with the absolute address.
TEST_F(DownloadTest, ProxyFromTheEnvironment) {
    std::string seenTarget;
    LocalServer proxy([&](const httplib::Request& req, httplib::Response& res) {
        seenTarget = req.target;
        res.set_content("through the proxy", "text/plain");
    });
    // Either spelling could exempt the host from the proxy, and the test would then try to reach
    // it directly.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    setenv("http_proxy", proxy.Url().c_str(), 1);
    // The name is never resolved here: only the proxy sees it.
    const std::uint8_t result =
        downloader->DownloadUrlToFile("http://content.invalid/UPfile/x.bin", Target());
    // Taken back before the proxy stops, or later transfers in this process would be sent to a
    // port nobody serves.
    unsetenv("http_proxy");
    proxy.Stop();

    EXPECT_EQ(result, kDownloadComplete);
    // The full address shows that the request was made as to a proxy; a direct one would carry
    // only /UPfile/x.bin.
    EXPECT_EQ(seenTarget, "http://content.invalid/UPfile/x.bin");
    EXPECT_EQ(ReadFile(Target()), "through the proxy");
}

// A proxy of the environment that wants a login: the manifest's refusal names its 407.
TEST_F(DownloadTest, AProxyAskingForALoginIsNamed) {
    LocalServer proxy([&](const httplib::Request&, httplib::Response& res) {
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"office\"");
        res.set_content("<html>login required</html>", "text/html");
    });
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    setenv("http_proxy", proxy.Url().c_str(), 1);
    const std::string url = "http://content.invalid/UPfile/tarnwRemoteLink4.json";
    downloader->FetchManifest(url);
    unsetenv("http_proxy");
    proxy.Stop();

    EXPECT_EQ(downloader->valid, 0);
    // The reason starts with the address that was asked for, not with that of the proxy.
    EXPECT_EQ(downloader->LastFailure(), url + ": HTTP status 407 (the proxy asks for a login)");
}

TEST(WorkingFolderTest, PathsAreFixedNamesInTheFolder) {
    // The folder is simply put before the fixed names, so it must end in a slash; an empty one
    // gives names relative to the current folder. Nothing is downloaded, so the folder need not
    // exist.
    CFirmwareDownloader inFolder(Config(), "/some/folder/");
    EXPECT_EQ(inFolder.McuPath(), "/some/folder/MCUTarnUpdate.bin");
    EXPECT_EQ(inFolder.DspPath(), "/some/folder/DSPTarnUpdate.bin");
    EXPECT_EQ(inFolder.WifiPath(), "/some/folder/WIFITarnUpdate.fw");
    EXPECT_EQ(inFolder.ManifestPath(), "/some/folder/TarnUpdate.json");
    CFirmwareDownloader bare(Config(), "");
    EXPECT_EQ(bare.McuPath(), "MCUTarnUpdate.bin");
    EXPECT_EQ(bare.total, 10000);
    EXPECT_EQ(bare.busy, 0);
}

}  // namespace
}  // namespace tarn::testing
