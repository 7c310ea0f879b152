/*
 * Tests the USB link at three levels: the device wrapper with its reader callback, the engine's
 * reaction to listed interfaces and device-change events, and the backend that treats a socket as
 * a plugged-in device. The first two run on the fake backend, where the test changes interfaces or
 * failure switches and then checks return values, the log or the engine's state. The socket test
 * plays the device itself through the far end of a socket pair. Where callbacks may come from
 * another thread, a mutex and a condition variable order the steps, with time limits on the waits
 * for expected events.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "common/log.h"
#include "tests/support/temp_folder.h"
#include "tests/usb/engine_fixture.h"
#include "usb/hid_device.h"
#include "usb/socket_hid_backend.h"

namespace tarn {
namespace {

using testing::FakeHidBackend;
using testing::SpeakerInterface;

TEST(HidDeviceTest, DeliversReportsInOrderAndClosesWithoutCuttingACallbackShort) {
    Clock clock(1000);
    auto backend = std::make_shared<FakeHidBackend>();
    backend->SetInterfaces({SpeakerInterface()});
    CHidDevice* device = HidDeviceCreate(backend, clock);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(HidDeviceWrite(device, 0, BuildCommand(3).data(), kReportSize), 0)
        << "nothing open yet";

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    bool hold = false, inside = false, released = false;
    std::atomic<int> callsAfterClose{0};
    std::atomic<bool> closing{false};
    HidHandle handle = 0;
    ASSERT_EQ(HidDeviceOpen(device, kSpeakerVendorId, kSpeakerProductId, handle,
                            [&](const std::uint8_t* report, std::size_t length) {
                                // Tested before the mutex is taken, so a callback that starts
                                // after the close has begun is counted even if it then has to wait
                                // for the lock. The callback held below passed this point earlier
                                // and is not counted.
                                if (closing.load()) ++callsAfterClose;
                                std::unique_lock<std::mutex> lock(mutex);
                                EXPECT_LE(length, kInputBufferSize)
                                    << "a long report is cut to the buffer";
                                // The reports are filled with a single value, so byte 2 is enough
                                // to tell which one arrived.
                                order.push_back(report[2]);
                                changed.notify_all();
                                if (hold) {
                                    inside = true;
                                    changed.notify_all();
                                    // Waiting gives up the mutex, so the test can lock it and set
                                    // `released` while this callback is still running.
                                    changed.wait(lock, [&] { return released; });
                                    inside = false;
                                }
                            }),
              1);
    EXPECT_NE(handle, 0u);
    HidHandle second = 0;
    // The refused open gets its own handle variable, so `handle` still names the open connection
    // for the close further down.
    EXPECT_EQ(HidDeviceOpen(device, kSpeakerVendorId, kSpeakerProductId, second, nullptr), 0)
        << "opening while open is refused";

    for (int i = 0; i < 50; ++i)
        backend->Deliver(std::vector<std::uint8_t>(40, static_cast<std::uint8_t>(i)));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The time limit turns a lost report into a test failure instead of a hang.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] {
            return order.size() == 50;
        }) || order.size() == 50);
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);

    // Hold the reader inside the callback, then close while more reports are waiting.
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set before the next reports are queued, so that the first of them is the one caught
        // inside the callback.
        hold = true;
    }
    for (int i = 0; i < 5; ++i) backend->Deliver(std::vector<std::uint8_t>(17, 99));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return inside; }));
    }
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        // Raised before the close call. The reader is stuck in the held callback at this moment,
        // so no ordinary delivery can slip in between and be counted by mistake.
        closing.store(true);
        HidDeviceClose(device, handle);
        closed.store(true);
    });
    // Gives the closer time to enter the close and block there; a close that did not wait would
    // have set `closed` by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(closed.load()) << "the close waits for the callback to return";
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        // Cleared together with the release, so a callback wrongly started later would run through
        // and be counted rather than block the join.
        hold = false;
    }
    changed.notify_all();
    closer.join();
    EXPECT_FALSE(inside);
    EXPECT_EQ(callsAfterClose.load(), 0) << "no callback starts once the close has begun";
    // The 50 reports checked first plus the one that was held; the other four of the last batch
    // must not reach the callback.
    EXPECT_EQ(order.size(), 51u);
    EXPECT_EQ(HidDeviceClose(device, handle), 1) << "closing twice is harmless";
    EXPECT_EQ(HidDeviceWrite(device, handle, BuildCommand(3).data(), kReportSize), 0);
    EXPECT_EQ(HidDeviceDestroy(device), 1);
}

// A failed open, read or write leaves the system's reason in the log, a run of failed reads
// once.
TEST(HidDeviceTest, FailuresAreLoggedWithTheSystemsReason) {
    testing::TempFolder folder;
    ASSERT_EQ(log::Open({folder.Path(), false}), "");
    Clock clock(1000);
    auto backend = std::make_shared<FakeHidBackend>();
    backend->SetInterfaces({SpeakerInterface("/dev/hidraw7")});
    CHidDevice* device = HidDeviceCreate(backend, clock);
    HidHandle handle = 0;
    {
        // The switch and its text change under one lock, so a reader thread can't see the new
        // failure with the old reason.
        std::lock_guard<std::mutex> guard(backend->shared->mutex);
        backend->shared->opensFail = true;
        backend->shared->failure = "Permission denied";
    }
    EXPECT_EQ(HidDeviceOpen(device, kSpeakerVendorId, kSpeakerProductId, handle, nullptr), 0);
    {
        std::lock_guard<std::mutex> guard(backend->shared->mutex);
        backend->shared->opensFail = false;
        backend->shared->writesFail = true;
        backend->shared->failure = "write: Broken pipe";
    }
    ASSERT_EQ(HidDeviceOpen(device, kSpeakerVendorId, kSpeakerProductId, handle,
                            [](const std::uint8_t*, std::size_t) {}),
              1);
    EXPECT_EQ(HidDeviceWrite(device, handle, BuildCommand(3).data(), kReportSize), 0);
    {
        std::lock_guard<std::mutex> guard(backend->shared->mutex);
        backend->shared->readsFail = true;
        backend->shared->failure = "read: Input/output error";
    }
    // The fake fails reads without pausing, so this time allows many failures in a row, which the
    // log must still report as one line.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    HidDeviceDestroy(device);
    // The log is closed before its file is read back, and the device is destroyed before that,
    // while its messages still have somewhere to go.
    log::Close();
    const std::string text = testing::ReadFile(folder.File("tarn-update.log"));
    for (const char* line :
         {"USB: /dev/hidraw7 could not be opened: Permission denied\n",
          "USB write failed: write: Broken pipe\n", "USB read failed: read: Input/output error\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    const std::string read = "USB read failed";
    // The second search starts one character past the first match. It relies on the loop above
    // having found the line: with no match, npos + 1 wraps to 0 and this check would pass as well.
    EXPECT_EQ(text.find(read, text.find(read) + 1), std::string::npos) << "said more than once";
}

TEST(HidDeviceTest, ListsInterfacesAsVendorAndProduct) {
    Clock clock(1000);
    auto backend = std::make_shared<FakeHidBackend>();
    backend->SetInterfaces({{0x046D, 0xC077, "mouse"}, SpeakerInterface()});
    CHidDevice* device = HidDeviceCreate(backend, clock);
    std::uint32_t ids[4] = {};
    // With no room and no array the call returns the total, so a caller can size its array first.
    // With an array it returns the number of entries written: 1 for room of 1, and 2 for room of
    // 4.
    EXPECT_EQ(HidDeviceList(device, 0, nullptr), 2);
    EXPECT_EQ(HidDeviceList(device, 1, ids), 1);
    EXPECT_EQ(HidDeviceList(device, 4, ids), 2);
    // The vendor fills the high 16 bits and the product the low 16: 0x046D and 0xC077 give
    // 0x046DC077.
    EXPECT_EQ(ids[0], 0x046DC077u);
    EXPECT_EQ(ids[1], 0x27AC1050u);
    HidDeviceDestroy(device);
}

class LinkTest : public testing::EngineFixture {};

TEST_F(LinkTest, ScanFollowsTheListedInterfaces) {
    struct Case {
        const char* name;
        std::vector<HidInterfaceInfo> interfaces;
        int present;
        std::string opened;
    } cases[] = {
        {"no interface at all", {}, 0, ""},
        {"speaker vendor, other product, last",
         {{0x046D, 0xC077, "mouse"}, {kSpeakerVendorId, 0x1051, "other"}},
         0,
         ""},
        {"two speakers: the first",
         {{0x046D, 0xC077, "mouse"}, SpeakerInterface("a"), SpeakerInterface("b")},
         1,
         "a"},
    };
    // The rows share one engine, so each scan starts from the state the previous row left.
    for (const Case& c : cases) {
        backend->SetInterfaces(c.interfaces);
        // The fake records the path even for a refused open, so a path still empty after the scan
        // means that no open was tried.
        backend->lastOpenedPath.clear();
        engine->ScanForSpeaker();
        EXPECT_EQ(engine->present(), c.present) << c.name;
        EXPECT_EQ(engine->connected(), c.present) << c.name;
        EXPECT_EQ(engine->linkOpen(), c.present == 1) << c.name;
        EXPECT_EQ(backend->lastOpenedPath, c.opened) << c.name;
    }
}

TEST_F(LinkTest, DeviceChangesRescanOnlyForHidInterfaces) {
    // Starting the engine may already have opened the link, so the counts below are relative to
    // this one.
    const int opens = backend->shared->opens;
    DeviceBroadcast other;
    // One flipped bit makes the class differ while the other fields keep their defaults; the next
    // event changes just the device type. Each condition is thus tested alone.
    other.classGuid[0] ^= 1;
    engine->HandleDeviceChange(kDeviceArrival, &other);
    DeviceBroadcast port;
    port.deviceType = 3;
    engine->HandleDeviceChange(kDeviceArrival, &port);
    engine->HandleDeviceChange(kDeviceArrival, nullptr);
    engine->HandleDeviceChange(0x0007, nullptr);
    EXPECT_EQ(backend->shared->opens, opens) << "nothing but HID interface events rescans";

    // A mouse plugged in: the speaker's link is closed and opened again.
    DeviceBroadcast hid;
    engine->HandleDeviceChange(kDeviceArrival, &hid);
    // The interface list is unchanged, yet the arrival costs exactly one more open, and the engine
    // must not take this for a removal.
    EXPECT_EQ(backend->shared->opens, opens + 1);
    EXPECT_TRUE(engine->connected());
    EXPECT_FALSE(engine->removed());

    // The speaker removed.
    engine->ClearCommandQueue();
    // The list is emptied before the event is sent, because the rescan it causes looks at the list
    // and must no longer find the speaker.
    backend->SetInterfaces({});
    engine->HandleDeviceChange(kDeviceRemoveComplete, &hid);
    EXPECT_TRUE(engine->removed());
    EXPECT_EQ(engine->lostCountdown(), 3);
    EXPECT_FALSE(engine->present());
    EXPECT_FALSE(engine->connected());
    EXPECT_FALSE(engine->linkOpen());
    // The queue was cleared before the removal, so its first entry was put there by handling it.
    // Byte 5 of a report holds the command code.
    EXPECT_EQ(engine->CommandQueue()[0][5], kCmdQuerySlave);
}

TEST(SocketBackendTest, HelloPlugsInAndClosingUnplugs) {
    SocketHidBackend backend;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> events;
    // The handler refers to locals declared after `backend`, which are destroyed before it.
    // Monitoring therefore has to stop before the test ends.
    backend.StartMonitor([&](int code, const DeviceBroadcast& data) {
        EXPECT_EQ(data.classGuid, kHidClassGuid);
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(code);
        changed.notify_all();
    });
    // Waits for at least `n` events in total since the start, not for `n` new ones.
    auto waitEvents = [&](std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= n; });
    };

    int bad[2], good[2];
    // Sequenced-packet sockets keep message boundaries, so one send stands for one hello or one
    // report, and a short hello can't be completed by later bytes.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, bad), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, good), 0);
    backend.Attach(bad[0]);
    const std::uint8_t shortHello[3] = {0xAC, 0x27, 0x50};
    ASSERT_EQ(send(bad[1], shortHello, 3, 0), 3);
    backend.Attach(good[0]);
    // Vendor and product, low byte first: AC 27 is 0x27AC and 50 10 is 0x1050. The short hello
    // lacks the last byte.
    const std::uint8_t hello[4] = {0xAC, 0x27, 0x50, 0x10};
    ASSERT_EQ(send(good[1], hello, 4, 0), 4);
    ASSERT_TRUE(waitEvents(1));
    // The short hello was sent first, so an event raised for it would also be counted here and in
    // the list below.
    EXPECT_EQ(events[0], kDeviceArrival);
    auto list = backend.Enumerate();
    ASSERT_EQ(list.size(), 1u) << "a bad hello is dropped";
    EXPECT_EQ(list[0].vendorId, kSpeakerVendorId);
    EXPECT_EQ(list[0].productId, kSpeakerProductId);

    auto connection = backend.Open(list[0]);
    ASSERT_TRUE(connection);
    std::uint8_t big[40];
    std::memset(big, 0x11, sizeof big);
    ASSERT_EQ(send(good[1], big, sizeof big, 0), 40);
    std::uint8_t buffer[kInputBufferSize] = {};
    EXPECT_EQ(connection->Read(buffer, sizeof buffer, 1000), 32) << "a long report is cut";
    const Report out = BuildCommand(kCmdQuerySlave);
    EXPECT_TRUE(connection->Write(out.data(), out.size(), 100));
    // Larger than a report, so the length received shows that exactly 17 bytes were sent, with
    // nothing added.
    std::uint8_t received[64];
    EXPECT_EQ(recv(good[1], received, sizeof received, 0), 17);
    EXPECT_EQ(std::memcmp(received, out.data(), 17), 0);

    close(good[1]);
    ASSERT_TRUE(waitEvents(2));
    EXPECT_EQ(events[1], kDeviceRemoveComplete);
    EXPECT_TRUE(backend.Enumerate().empty());
    // A read on the unplugged device must give -1, not 0, which in the fake backend means that no
    // report has come yet.
    EXPECT_EQ(connection->Read(buffer, sizeof buffer, 100), -1);
    backend.StopMonitor();
    close(bad[1]);
}

}  // namespace
}  // namespace tarn
