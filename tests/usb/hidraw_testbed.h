#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The library's own type names, declared here so that the tests need not see GLib.
// NOLINTBEGIN(bugprone-reserved-identifier)
typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
// NOLINTEND(bugprone-reserved-identifier)

namespace tarn::test {

// An emulated kernel: sysfs, udev properties, uevents and /dev nodes of hidraw devices, made
// with umockdev. Only works inside the preload environment (umockdev-wrapper).
class HidrawTestbed {
  public:
    HidrawTestbed();
    ~HidrawTestbed();
    HidrawTestbed(const HidrawTestbed&) = delete;
    HidrawTestbed& operator=(const HidrawTestbed&) = delete;

    static bool Available();  // false outside the preload environment

    // Adds a USB HID device with a hidraw node; returns the hidraw device's sysfs path.
    // `name` is the node's name ("hidraw0"); the HID parent carries HID_ID, the USB parent
    // idVendor/idProduct.
    std::string AddDevice(const std::string& name, std::uint16_t vendorId, std::uint16_t productId,
                          const std::vector<std::uint8_t>& descriptor);
    // Unplugs: the device leaves the hidraw class listing, "remove" is sent, then the device
    // goes (umockdev sends a uevent only for a device it still has).
    void Unplug(const std::string& syspath, const std::string& name);
    void RemoveDevice(const std::string& syspath);
    void Uevent(const std::string& syspath, const char* action);
    // The node's file inside the testbed (for changing its mode).
    std::string NodeFile(const std::string& name) const;
    std::string Root() const;

    UMockdevTestbed* raw() { return testbed_; }

  private:
    UMockdevTestbed* testbed_;
    int next_ = 1;
};

// Serves one hidraw node of a testbed: answers the report-descriptor ioctls, and keeps one
// report per read() and write(), bridged to a SOCK_SEQPACKET socket whose other end is a device
// emulator (reports with byte 0 = report id; the id 0 is dropped on the way to the reader, as
// hidraw does for a device without numbered reports). The emulator's 4-byte hello is skipped.
class HidrawNodeBridge {
  public:
    HidrawNodeBridge(HidrawTestbed& testbed, const std::string& node,
                     std::vector<std::uint8_t> descriptor);
    ~HidrawNodeBridge();

    // The socket end that an emulator takes; call once.
    int TakeDeviceEnd();
    int Opens() const { return opens_.load(); }
    int ReportsWritten() const { return written_.load(); }

    static int OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);
    static int OnRead(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);
    static int OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);
    static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);
    static void OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);

  private:
    struct PendingRead {
        UMockdevIoctlClient* client;
        std::chrono::steady_clock::time_point giveUpAt;
    };
    void Pump();
    void CompleteRead(UMockdevIoctlClient* client, const std::vector<std::uint8_t>& report);

    HidrawTestbed& testbed_;
    std::string node_;
    std::vector<std::uint8_t> descriptor_;
    UMockdevIoctlBase* handler_ = nullptr;
    int hostEnd_ = -1;
    int deviceEnd_ = -1;
    bool helloSeen_ = false;
    std::mutex mutex_;  // reports_, pending_
    std::deque<std::vector<std::uint8_t>> reports_;
    std::vector<PendingRead> pending_;
    std::atomic<int> opens_{0};
    std::atomic<int> written_{0};
    std::atomic<bool> stop_{false};
    std::thread pump_;
};

}  // namespace tarn::test
