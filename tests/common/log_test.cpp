// The log's memory of error lines (the reason a front end prints under an alert) and the HTTP
// trace's address cleaning.
#include <gtest/gtest.h>

#include "common/http_trace.h"
#include "common/log.h"

namespace tarn {
namespace {

TEST(RecentErrors, LinesSinceAMarkWithoutTimeStampsAndBounded) {
    const std::uint64_t mark = log::ErrorCount();
    log::Warn("a warning is no reason");
    log::Error("first {}", 1);
    log::Error("second");
    EXPECT_EQ(log::ErrorCount(), mark + 2);
    EXPECT_EQ(log::ErrorsSince(mark), (std::vector<std::string>{"first 1", "second"}));
    EXPECT_EQ(log::ErrorsSince(mark, 1), (std::vector<std::string>{"second"}));
    EXPECT_TRUE(log::ErrorsSince(log::ErrorCount()).empty());
    // Far more lines than are kept: the newest survive, a mark long gone gives what is left.
    for (int i = 0; i < 100; ++i) log::Error("line {}", i);
    EXPECT_EQ(log::ErrorsSince(mark, 2), (std::vector<std::string>{"line 98", "line 99"}));
    EXPECT_EQ(log::ErrorsSince(0, 100).size(), 16u);
}

TEST(HttpTrace, AddressesLoseTheirUserInfoOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@host:8080/a?b=c", "http://host:8080/a?b=c"},
        {"http://host/path@x", "http://host/path@x"},
        {"http://192.168.1.5/goform/x", "http://192.168.1.5/goform/x"},
        {"not an address", "not an address"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(httptrace::WithoutUserInfo(url), shown);
}

}  // namespace
}  // namespace tarn
