// A speaker the system lists but whose node this user may not open: found by the node's access
// rights, reported for the speaker only, and told once.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/support/engine_probe.h"
#include "tests/support/temp_folder.h"
#include "tests/usb/fake_hid_backend.h"
#include "usb/device_access.h"
#include "usb/hidapi_backend.h"

namespace tarn {
namespace {

constexpr uid_t kNobody = 65534;

// Runs `check` as an unprivileged user: root passes every access check, so as root it runs in
// a child that has dropped to "nobody". Returns what `check` returned (0 to 125).
int RunUnprivileged(const std::function<int()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups and group id are dropped before the user id, because after setuid the process may
        // no longer change them. Exit code 126 marks a failed drop and lies outside the range left
        // to `check`. _exit skips the exit handlers and buffered output copied from the parent.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 127 stands for a child that a signal ended.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

class NodeAccessTest : public ::testing::Test {
  protected:
    // The child running as "nobody" must be able to search the folder; otherwise even a node of
    // mode 0666 would be out of its reach.
    void SetUp() override { ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0); }

    std::string Node(const std::string& name, mode_t mode) {
        std::string path = folder.Write(name, "");
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    testing::TempFolder folder;
};

TEST_F(NodeAccessTest, NeedsReadAndWriteForThisUser) {
    struct Case {
        const char* name;
        mode_t mode;
        NodeAccess expected;
    };
    const Case cases[] = {
        {"read-write for all", 0666, NodeAccess::kAllowed},
        {"no rights", 0000, NodeAccess::kPermissionDenied},
        {"read only", 0444, NodeAccess::kPermissionDenied},
        {"write only", 0222, NodeAccess::kPermissionDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Node("hidraw-node", c.mode);
        // The result leaves the child as an exit status, so the enum travels as an int. The
        // comparison stays in the parent, since a failure recorded in the child would be lost with
        // it.
        const int seen = RunUnprivileged([&] { return static_cast<int>(CheckNodeAccess(path)); });
        EXPECT_EQ(seen, static_cast<int>(c.expected));
        // The rows share one file name, and a user other than root could not write over a leftover
        // of mode 0000 or 0444.
        std::remove(path.c_str());
    }
}

TEST_F(NodeAccessTest, AMissingNodeIsNotAPermissionProblem) {
    EXPECT_EQ(CheckNodeAccess(folder.File("gone")), NodeAccess::kMissing);
    EXPECT_EQ(CheckNodeAccess(""), NodeAccess::kMissing);
}

TEST_F(NodeAccessTest, HidapiBackendDeniesOnlyNodesWithoutRights) {
    const std::string closed = Node("closed", 0600);
    const std::string open = Node("open", 0666);
    const int seen = RunUnprivileged([&] {
        HidapiBackend backend;
        const bool closedDenied =
            backend.PermissionDenied({kSpeakerVendorId, kSpeakerProductId, closed});
        const bool openDenied =
            backend.PermissionDenied({kSpeakerVendorId, kSpeakerProductId, open});
        const bool goneDenied =
            backend.PermissionDenied({kSpeakerVendorId, kSpeakerProductId, folder.File("gone")});
        // One bit per node packs three answers into one exit status. The expected 1 means only the
        // closed node is denied; 5 would mean the missing node was denied too.
        return (closedDenied ? 1 : 0) | (openDenied ? 2 : 0) | (goneDenied ? 4 : 0);
    });
    EXPECT_EQ(seen, 1);
}

// Lists what the test sets; may not open the nodes named in `denied`.
class DenyingBackend : public testing::FakeHidBackend {
  public:
    std::vector<std::string> denied;
    // Matches on the path alone, so telling speakers from other devices is left to the function
    // under test.
    bool PermissionDenied(const HidInterfaceInfo& info) override {
        return std::find(denied.begin(), denied.end(), info.path) != denied.end();
    }
};

TEST(SpeakerAccess, ReportsOnlyTheSpeakersDeniedNodes) {
    DenyingBackend backend;
    backend.SetInterfaces({{0x046D, 0xC52B, "/dev/hidraw0"},
                           {kSpeakerVendorId, kSpeakerProductId, "/dev/hidraw1"},
                           {kSpeakerVendorId, 0x1051, "/dev/hidraw2"},
                           {kSpeakerVendorId, kSpeakerProductId, "/dev/hidraw3"}});
    // hidraw0 has another vendor and hidraw2 another product, while hidraw1 is a speaker not
    // denied. Only hidraw3 is both a speaker and denied.
    backend.denied = {"/dev/hidraw0", "/dev/hidraw2", "/dev/hidraw3"};
    EXPECT_EQ(SpeakerNodesWithoutPermission(backend), std::vector<std::string>{"/dev/hidraw3"});

    backend.denied.clear();
    EXPECT_TRUE(SpeakerNodesWithoutPermission(backend).empty());
}

TEST(SpeakerAccess, TextsNameTheNodeAndTheRule) {
    const std::string window = SpeakerPermissionText("/dev/hidraw4");
    // rfind with start position 0 can match only at the very beginning, so this checks a prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(window.rfind("The speaker at /dev/hidraw4 cannot be opened: permission denied. "
                           "Install the udev rule 70-tarn-speaker.rules",
                           0),
              0u);
    const std::string line = SpeakerPermissionLine("/dev/hidraw4");
    EXPECT_EQ(line, "tarn-update: t" + window.substr(1));
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(SpeakerAccess, NoticeIsGivenOnceAndOnlyWhenDeniedAndNotOpen) {
    auto backend = std::make_shared<DenyingBackend>();
    backend->SetInterfaces({{kSpeakerVendorId, kSpeakerProductId, "/dev/hidraw5"}});
    Clock clock(100);
    CUpdateEngine engine(backend, clock);
    ASSERT_TRUE(engine.EngineStart(false));
    ASSERT_TRUE(engine.connected());  // the fake opens it
    SpeakerAccessNotice notice;

    backend->denied = {"/dev/hidraw5"};
    EXPECT_FALSE(notice.CheckOnce(engine, *backend)) << "an open link needs no word";
    // Marks the link as closed in the engine alone; the backend still lists the speaker.
    EngineProbe::connected(engine).store(0);
    backend->denied.clear();
    EXPECT_FALSE(notice.CheckOnce(engine, *backend)) << "allowed: nothing to tell";
    // The two silent checks must not use up the one notice.
    EXPECT_FALSE(notice.Told());

    backend->denied = {"/dev/hidraw5"};
    EXPECT_EQ(notice.CheckOnce(engine, *backend), std::optional<std::string>("/dev/hidraw5"));
    EXPECT_TRUE(notice.Told());
    // Nothing has changed since the call before, so only the remembered notice keeps this one
    // silent.
    EXPECT_FALSE(notice.CheckOnce(engine, *backend));
    engine.EngineStop();
}

}  // namespace
}  // namespace tarn
