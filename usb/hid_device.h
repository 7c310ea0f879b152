#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "usb/hid_backend.h"

namespace tarn {

// Sign that a link is open; 0 is the empty handle.
using HidHandle = std::uintptr_t;

// Receives one input report (byte 0 = report id). The bytes are valid only during the call.
using HidReportCallback = std::function<void(const std::uint8_t* report, std::size_t length)>;

// An input report is read into a buffer of this size; a longer one is cut to it.
inline constexpr std::size_t kInputBufferSize = 32;
inline constexpr Clock::Millis kWriteLimit{100};
inline constexpr Clock::Millis kCloseWait{500};

// The one HID device of the link: an open interface and the reader thread that hands its
// input reports, in order, to the receive callback. Reached through the HidDevice* functions
// below; open, close, list and write are serialised by the caller's transport lock. Its end
// closes it, as HidDeviceDestroy does, so an owner may hold it in a std::unique_ptr.
struct CHidDevice {
    CHidDevice(std::shared_ptr<HidBackend> hidBackend, const Clock& timeSource)
        : backend(std::move(hidBackend)), clock(timeSource) {}
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    std::shared_ptr<HidBackend> backend;
    const Clock& clock;
    // Writes and reads go through one connection; while `writeHandle` is not 0 the device
    // counts as open.
    std::shared_ptr<HidConnection> connection;
    std::atomic<HidHandle> writeHandle{0};
    std::thread readerThread;
    std::atomic<int> running{0};
    // Held by the reader around each callback, and by a close while it stops the delivery:
    // a callback is never cut short, and none starts once a close has begun.
    std::mutex callbackMutex;
    HidReportCallback callback;
    HidHandle lastHandle = 0;
};

// All return 0 for failure and non-zero for success.
CHidDevice* HidDeviceCreate(std::shared_ptr<HidBackend> backend, const Clock& clock);
int HidDeviceDestroy(CHidDevice* device);
int HidDeviceOpen(CHidDevice* device, std::uint16_t vendorId, std::uint16_t productId,
                  HidHandle& outHandle, HidReportCallback callback);
int HidDeviceClose(CHidDevice* device, HidHandle handle);
int HidDeviceWrite(CHidDevice* device, HidHandle handle, const std::uint8_t* bytes,
                   std::size_t length);
// With capacity 0 returns how many interfaces are listed; otherwise fills up to capacity
// entries with vendor id * 65536 + product id and returns how many it filled.
int HidDeviceList(CHidDevice* device, int capacity, std::uint32_t* identifiers);

}  // namespace tarn
