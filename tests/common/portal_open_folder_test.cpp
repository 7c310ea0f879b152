// Showing the log's folder through the desktop portal, against a mock portal (python-dbusmock)
// on a private bus of the test's own: the file goes by descriptor, and a missing, refusing or
// unreachable portal says why.
#include "common/portal_open_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "tests/common/private_bus.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

// The defaulted comparison lets a test check the whole recorded list at once, so a missing, extra
// or reordered call fails it.
struct Opened {
    std::string window, path;
    bool operator==(const Opened&) const = default;
};

// The calls the mock recorded, read back over the bus.
std::vector<Opened> OpenedBy(const std::string& address) {
    std::vector<Opened> opened;
    sd_bus* bus = nullptr;
    sd_bus_message* reply = nullptr;
    // Each step runs only if the one before succeeded. A failure anywhere leaves the list empty,
    // which looks the same as a mock that recorded no call.
    if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
        sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
        sd_bus_call_method(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.DBus.Mock", "Opened", nullptr, &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "(ss)") >= 0) {
        const char *window = nullptr, *path = nullptr;
        // Both pointers lead into the reply's own memory, so the strings are copied here, before
        // the reply is released below.
        while (sd_bus_message_read(reply, "(ss)", &window, &path) > 0)
            opened.push_back({window, path});
    }
    // Both releases accept null, so they run however far the chain above came.
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return opened;
}

class PortalOpenFolderTest : public testing::MockServiceTest {
  protected:
    void SetUp() override {
        MockServiceTest::SetUp();
        // A skip or a failed assertion in the base SetUp returns only from that function, so it
        // has to be asked about here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        std::ofstream(logFile_) << "a line\n";
    }

    // The mock process lives as long as the returned pointer, so the caller must hold it while the
    // portal is needed.
    std::unique_ptr<testing::DbusMock> StartPortal(bool refuse) {
        auto portal = std::make_unique<testing::DbusMock>(
            python_, bus_->Address(), TARN_OPEN_URI_MOCK, "org.freedesktop.portal.Desktop",
            folder_.File("portal-mock.log"), refuse ? R"({"refuse": true})" : "{}");
        // An ASSERT would need a function returning void; this one returns the portal even when it
        // is not ready.
        EXPECT_TRUE(portal->Ready()) << "the mock portal did not start";
        return portal;
    }

    // The base class owns the folder and is built first, so its path can be used in this
    // initializer.
    const std::string logFile_ = folder_.File("tarn-update.log");
};

TEST_F(PortalOpenFolderTest, ThePortalIsHandedTheLogFileItself) {
    auto portal = StartPortal(false);
    EXPECT_EQ(OpenFolderThroughPortal(logFile_, bus_->Address()), std::nullopt);
    EXPECT_EQ(OpenedBy(bus_->Address()), (std::vector<Opened>{{"", logFile_}}));
}

TEST_F(PortalOpenFolderTest, WhatStandsInTheWayIsSaid) {
    struct Case {
        const char* name;
        bool portal, refuse;
        bool fileThere, busReachable;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"no portal on the bus", false, false, true, true, "org.freedesktop.portal.Desktop"},
        {"the portal refuses", true, true, true, true, "not allowed"},
        {"no session bus", false, false, true, false, "the session bus cannot be reached"},
        {"no log file", true, false, false, true, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case ends by stopping its mock, which frees the
        // bus name for the next case.
        std::unique_ptr<testing::DbusMock> portal;
        if (c.portal) portal = StartPortal(c.refuse);
        const std::string file = c.fileThere ? logFile_ : folder_.File("missing.log");
        const std::string address =
            c.busReachable ? bus_->Address() : "unix:path=" + folder_.File("no-bus-here");
        const auto why = OpenFolderThroughPortal(file, address);
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.reasonPart), std::string::npos) << *why;
        // A refused call and a file that cannot be opened must both leave the mock's record empty.
        if (portal) {
            EXPECT_TRUE(OpenedBy(bus_->Address()).empty());
        }
    }
}

}  // namespace
}  // namespace tarn
