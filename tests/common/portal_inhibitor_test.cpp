// The desktop portal's inhibition against a mock portal (python-dbusmock) on a private bus of
// the test's own: what is asked for, that the request is closed at Release or destruction
// rather than left to the connection's end, and that a missing or refusing portal only says
// why and leaves nothing held.
#include "common/portal_inhibitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/common/private_bus.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using States = std::vector<std::string>;

class PortalInhibitorTest : public testing::MockServiceTest {
  protected:
    std::unique_ptr<testing::MockPortal> StartPortal(bool refuse = false) {
        auto portal = std::make_unique<testing::MockPortal>(
            python_, TARN_PORTAL_MOCK, bus_->Address(), folder_.Path(), refuse);
        EXPECT_TRUE(portal->Ready()) << "the mock portal did not start";
        return portal;
    }

    PortalInhibitor::Options OnPrivateBus() const {
        PortalInhibitor::Options options;
        options.busAddress = bus_->Address();
        options.callTimeoutMs = 5000;
        return options;
    }
};

TEST_F(PortalInhibitorTest, AsksForLogoutSuspendAndIdleAndClosesTheRequestAtRelease) {
    auto portal = StartPortal();
    PortalInhibitor inhibitor(OnPrivateBus());

    EXPECT_FALSE(inhibitor.Acquire());
    EXPECT_TRUE(inhibitor.Held());
    const auto requests = portal->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].window, "");
    EXPECT_EQ(requests[0].flags, 1u | 4u | 8u);
    EXPECT_EQ(requests[0].reason, "Updating speaker firmware");
    EXPECT_EQ(requests[0].state, "held");

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    // Closed by the call, not dropped with the connection.
    EXPECT_EQ(portal->StatesOnceLastIs("closed"), States{"closed"});
}

TEST_F(PortalInhibitorTest, AcquireReleaseAndDestructionMayComeInAnyNumber) {
    auto portal = StartPortal();
    {
        PortalInhibitor inhibitor(OnPrivateBus());
        inhibitor.Release();  // nothing held yet
        EXPECT_FALSE(inhibitor.Acquire());
        EXPECT_FALSE(inhibitor.Acquire());
        EXPECT_EQ(portal->Requests().size(), 1u) << "a held inhibition is not asked for again";
        inhibitor.Release();
        inhibitor.Release();
        EXPECT_FALSE(inhibitor.Acquire());  // a later update asks again
        EXPECT_EQ(portal->StatesOnceLastIs("held"), (States{"closed", "held"}));
    }
    EXPECT_EQ(portal->StatesOnceLastIs("closed"), (States{"closed", "closed"}))
        << "destruction closes the request";
}

TEST_F(PortalInhibitorTest, AMissingOrRefusingPortalSaysWhyAndHoldsNothing) {
    struct Case {
        const char* name;
        bool portal;  // a mock portal runs on the bus
        bool refuse;
        bool busReachable;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"no portal on the bus", false, false, true, "org.freedesktop.portal.Desktop"},
        {"the portal refuses", true, true, true, "not allowed"},
        {"no session bus", false, false, false, "the session bus cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<testing::MockPortal> portal;
        if (c.portal) portal = StartPortal(c.refuse);
        PortalInhibitor::Options options = OnPrivateBus();
        if (!c.busReachable) options.busAddress = "unix:path=" + folder_.File("no-bus-here");
        PortalInhibitor inhibitor(options);
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto why = inhibitor.Acquire();
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.reasonPart), std::string::npos) << *why;
            EXPECT_FALSE(inhibitor.Held());
        }
        inhibitor.Release();
    }
}

}  // namespace
}  // namespace tarn
