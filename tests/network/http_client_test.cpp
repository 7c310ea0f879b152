/*
 * Checks CHttpClient at the level of bytes: what the simulated module receives, and which result
 * and text the caller gets back. Header lines are compared as whole strings in order, so the space
 * after a colon, present in some lines and absent in others, is part of the check. One test puts a
 * hand-written server thread behind the client to send a page too slowly, and the last one calls
 * ResponseText directly.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "network/http_client.h"
#include "network/upload_body.h"
#include "sim/wifi_module/wifi_module_sim.h"
#include "tests/support/loopback_listener.h"

namespace tarn {
namespace {

using sim::RecordedRequest;
using sim::WifiModuleSim;

const std::string kUserAgentLine = std::string("User-Agent: ") + kUserAgent;

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(module_.Start());
        config_.cookie = "tarn_tid=TW1.1.1234.5678";
        config_.httpConnectTimeoutMs = 1000;
        // Short, so that the 3000 ms answer delay in the time-out test overruns it and the test
        // ends early.
        config_.httpStallTimeoutMs = 300;
    }
    std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(module_.Port()) + path;
    }
    std::string Host() { return "Host: 127.0.0.1:" + std::to_string(module_.Port()); }
    // Returns an empty record when nothing arrived, so a test goes on with failed checks instead
    // of reading past the end. ASSERT_EQ can't be used here because it returns without a value.
    RecordedRequest Only() {
        auto requests = module_.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests[0];
    }

    WifiModuleSim module_{sim::WifiModuleOptions{}};
    Config config_;
};

TEST_F(HttpClientTest, GetCarriesTheBrowserHeaderLinesInOrder) {
    CHttpClient client(config_);
    std::u16string page;
    // The body argument has no effect on a GET: no Content-Type or Content-Length line appears
    // below and the received body is empty.
    ASSERT_EQ(client.Request("GET", Url("/index.asp"), "ignored", page), kHttpDone);
    EXPECT_NE(page.find(u"id=\"DMPName\""), std::u16string::npos);
    const RecordedRequest request = Only();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/index.asp");
    EXPECT_EQ(
        request.headerLines,
        (std::vector<std::string>{
            Host(), kUserAgentLine,
            "Accept:text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
            "Accept-Encoding:gzip, deflate, sdch", "Accept-Language:zh-CN,zh;q=0.8",
            "Cache-Control:max-age=0", "Cookie:tarn_tid=TW1.1.1234.5678",
            "Proxy-Connection:keep-alive", "Upgrade-Insecure-Requests:1"}));
    EXPECT_EQ(request.body, "");
}

TEST_F(HttpClientTest, FormPostsCarryOriginRefererAndTheExactBody) {
    struct Case {
        std::string origin, body;
    };
    // An empty origin still sends both lines, as "Origin:" and "Referer:/index.asp".
    for (const Case& c :
         {Case{"http://192.168.1.23", "readyStatus=0"}, Case{"http://192.168.1.23", "pollStatus=0"},
          Case{"", "pollStatus=4"}}) {  // before any speaker was selected
        SCOPED_TRACE(c.origin + " " + c.body);
        // Only() expects a single request, so those of the previous case must go first.
        module_.ClearRequests();
        CHttpClient client(config_);
        client.SetWebOrigin(c.origin);
        std::u16string reply;
        ASSERT_EQ(client.Request("POST", Url("/goform/aformNetFwHandler"), c.body, reply),
                  kHttpDone);
        const RecordedRequest request = Only();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(
            request.headerLines,
            (std::vector<std::string>{
                Host(), kUserAgentLine, "Accept:*/*",
                "Content-Type: application/x-www-form-urlencoded;charset=UTF-8",
                "Connection:keep-alive", "Origin:" + c.origin, "Referer:" + c.origin + "/index.asp",
                "Accept-Encoding:gzip,deflate", "Accept-Language:zh-CN,zh;q=0.8",
                "Content-Length: " + std::to_string(c.body.size())}));
    }
}

TEST_F(HttpClientTest, MultipartPostSendsTheBodyUnchanged) {
    CHttpClient client(config_);
    client.SetWebOrigin("http://127.0.0.1");
    // The length 5 is given because the zero byte would otherwise end the string early. The zero
    // and ff bytes show that the body isn't treated as text on its way.
    const std::string body = BuildUploadBody(std::string("FW\0\x01\xff", 5));
    std::u16string reply;
    ASSERT_EQ(client.PostMultipart(Url("/goform/aformNetFwUpdateHandler"),
                                   reinterpret_cast<const std::uint8_t*>(body.data()),
                                   static_cast<std::uint32_t>(body.size()), reply),
              kHttpDone);
    const RecordedRequest request = Only();
    EXPECT_EQ(request.body, body);
    // 318 is the length of the whole form body: the 5 firmware bytes and the 313 that
    // BuildUploadBody puts around them.
    EXPECT_EQ(
        request.headerLines,
        (std::vector<std::string>{
            Host(), kUserAgentLine, "Connection:keep-alive", "Cache-Control: max-age=0",
            "Origin:http://127.0.0.1", "Upgrade-Insecure-Requests: 1",
            "Content-Type: multipart/form-data; boundary=----WebKitFormBoundaryW7RxghkE7zJUQmaR",
            "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
            "Referer:http://127.0.0.1/index.asp", "Accept-Encoding:gzip,deflate",
            "Accept-Language:zh-CN,zh;q=0.8", "Content-Length: 318"}));
}

TEST_F(HttpClientTest, ResultsForRefusedVerbsUrlsTimeOutsAndErrorPages) {
    CHttpClient client(config_);
    // Starts out filled to show that a refused request also clears the caller's text.
    std::u16string text = u"stale";
    EXPECT_EQ(client.Request("post", Url("/goform/aformNetFwHandler"), "pollStatus=0", text),
              kHttpFailed);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(client.Request("PUT", Url("/index.asp"), "", text), kHttpFailed);
    EXPECT_EQ(client.Request("GET", "ftp://127.0.0.1/index.asp", "", text), kHttpFailed);
    EXPECT_EQ(client.Request("GET", "not a url", "", text), kHttpFailed);
    EXPECT_TRUE(module_.Requests().empty()) << "refused requests must send nothing";

    // An error page counts as done, so the result only tells that an answer came; the caller has
    // to look at the text to see what it is.
    ASSERT_EQ(client.Request("GET", Url("/no/such/page"), "", text), kHttpDone);
    EXPECT_NE(text.find(u"Access Error: Site or Page Not Found"), std::u16string::npos);

    module_.Configure([](sim::WifiModuleOptions& o) { o.answerDelayMs = 3000; });
    EXPECT_EQ(client.Request("GET", Url("/index.asp"), "", text), kHttpTimedOut);
    EXPECT_EQ(text, u"");
    module_.Configure([](sim::WifiModuleOptions& o) { o.answerDelayMs = 0; });

    // Read while the module still runs. With nobody listening on the port the connection is
    // refused, which counts as failed and not as timed out.
    const int port = module_.Port();
    module_.Stop();
    EXPECT_EQ(
        client.Request("GET", "http://127.0.0.1:" + std::to_string(port) + "/index.asp", "", text),
        kHttpFailed);
}

// A module that answers one byte at a time never stalls: only the page deadline ends it.
TEST(HttpClientDeadline, TrickleEndsAsATimeOut) {
    const testing::LoopbackListener listener;
    ASSERT_TRUE(listener.ok());
    std::atomic<bool> stop{false};
    std::thread module([&] {
        const testing::UniqueFd connection(accept(listener.fd(), nullptr, nullptr));
        const int fd = connection.get();
        if (fd < 0) return;
        char request[4096];
        (void)!read(fd, request, sizeof request);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        (void)!write(fd, head.data(), head.size());
        while (!stop && write(fd, "x", 1) == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });

    Config config;
    // A byte about every 50 ms keeps the 300 ms stall limit from running out, which leaves the 800
    // ms page limit to end the request.
    config.httpStallTimeoutMs = 300;
    config.httpPageTimeoutMs = 800;
    CHttpClient client(config);
    std::u16string text;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Request("GET", listener.Url("/index.asp"), "", text), kHttpTimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    // At least 700 ms shows that the stall limit didn't end it; the 100 ms below the page limit
    // are slack for timing.
    EXPECT_GE(took, std::chrono::milliseconds(700));
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_EQ(text, u"");
    stop = true;
    module.join();
}

TEST(ResponseText, ReadsBlocksUpToTheirFirstZeroByteAndReplacesBadUtf8) {
    struct Case {
        std::string body;
        std::u16string text;
    };
    const std::string block(1024, 'a');
    // A zero byte drops only the rest of its own 1024-byte block: in "ab\0cd" the cd is lost, but
    // a zero at index 1023 ends the first block and "next" follows whole. Bytes ff and fe give one
    // replacement character each, the cut-off pair e2 82 gives one in all.
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {std::string("ab\0cd", 5), u"ab"},
        {block.substr(0, 1023) + std::string("\0", 1) + "next",
         std::u16string(1023, u'a') + u"next"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"bad\xff\xfe!", u"bad\ufffd\ufffd!"},
        {"cut\xe2\x82", u"cut\ufffd"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResponseText(c.body), c.text);
}

}  // namespace
}  // namespace tarn
