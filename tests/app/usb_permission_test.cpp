// The terminal's word on a speaker it may not open: only when the speaker is listed, the link
// did not open it, and its node is denied to this user.
#include <gtest/gtest.h>

#include "app/usb_link.h"
#include "tests/usb/fake_hid_backend.h"
#include "usb/device_access.h"

namespace tarn {
namespace {

// Lists what the test sets; opens nothing when `openable` is false; denies the listed nodes
// when `denied` is true.
class AccessBackend : public testing::FakeHidBackend {
  public:
    bool openable = false;
    bool denied = true;
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& info) override {
        return openable ? FakeHidBackend::Open(info) : nullptr;
    }
    bool PermissionDenied(const HidInterfaceInfo&) override { return denied; }
};

TEST(UsbPermissionLine, OnlyForAListedSpeakerThatCouldNotBeOpenedForLackOfRights) {
    struct Case {
        const char* name;
        bool listed, openable, denied;
        bool told;
    };
    const Case cases[] = {
        {"listed, denied, not opened", true, false, true, true},
        {"listed and opened", true, true, true, false},
        {"listed, not opened for another reason", true, false, false, false},
        {"not listed", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<AccessBackend>();
        backend->openable = c.openable;
        backend->denied = c.denied;
        if (c.listed)
            backend->SetInterfaces({{kSpeakerVendorId, kSpeakerProductId, "/dev/hidraw9"}});
        Clock clock(100);
        UsbLink link;
        link.backend = backend;
        link.engine = std::make_unique<CUpdateEngine>(backend, clock);
        ASSERT_TRUE(link.engine->EngineStart(false));

        const std::optional<std::string> line = UsbPermissionLine(link);
        EXPECT_EQ(line.has_value(), c.told);
        if (line) {
            EXPECT_EQ(*line, SpeakerPermissionLine("/dev/hidraw9"));
        }
        link.engine->EngineStop();
    }
}

}  // namespace
}  // namespace tarn
