#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarn {

// One HID interface as the operating system lists it.
struct HidInterfaceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string path;  // what Open takes; meaningful only to the backend that listed it
};

// Device-change codes and the record that comes with them, kept in the form the link code
// filters on: an arrival or a completed removal of a device interface of a given class.
inline constexpr int kDeviceArrival = 0x8000;
inline constexpr int kDeviceRemoveComplete = 0x8004;
inline constexpr std::uint32_t kDeviceTypeInterface = 5;
using ClassGuid = std::array<std::uint8_t, 16>;

// The HID interface class {4D1E55B2-F16F-11CF-88CB-001111000030} in its memory layout.
inline constexpr ClassGuid kHidClassGuid = {0xB2, 0x55, 0x1E, 0x4D, 0x6F, 0xF1, 0xCF, 0x11,
                                            0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30};

struct DeviceBroadcast {
    std::uint32_t size = 32;
    std::uint32_t deviceType = kDeviceTypeInterface;
    ClassGuid classGuid = kHidClassGuid;
};

// An open interface. Reads and writes carry whole reports with byte 0 = report id.
class HidConnection {
  public:
    virtual ~HidConnection() = default;
    // Waits up to `timeoutMs` real milliseconds for one input report. Returns its length
    // (cut to `capacity`), 0 on time-out, -1 when the device is gone or failed.
    [[nodiscard]] virtual int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;
    // Writes one output report; false when it did not complete within `timeoutMs`.
    [[nodiscard]] virtual bool Write(const std::uint8_t* report, std::size_t length,
                                     int timeoutMs) = 0;
    // Why the last Read or Write failed, in the system's words (hidapi's hid_error, errno's
    // text); empty when nothing failed or the backend cannot say. Every thread may ask.
    virtual std::string LastError() const { return {}; }
};

// Keeps the reason of a connection's last failure for LastError; reads and writes fail on
// threads of their own.
class FailureReason {
  public:
    void Set(std::string why) {
        std::lock_guard<std::mutex> lock(mutex_);
        why_ = std::move(why);
    }
    std::string Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return why_;
    }

  private:
    mutable std::mutex mutex_;
    std::string why_;
};

// Where HID interfaces come from: the real system or an emulated device.
class HidBackend {
  public:
    using ChangeHandler = std::function<void(int eventCode, const DeviceBroadcast& data)>;

    virtual ~HidBackend() = default;
    virtual std::vector<HidInterfaceInfo> Enumerate() = 0;
    virtual std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& info) = 0;
    // Why the last Open failed, in the system's words; empty when the backend cannot say.
    virtual std::string LastOpenError() const { return {}; }
    // True when the interface is listed but this user may not open it for lack of permission.
    // Backends without device nodes never deny.
    virtual bool PermissionDenied(const HidInterfaceInfo&) { return false; }
    // Starts reporting arrivals and removals to `handler` (on a thread of the backend) until
    // StopMonitor. The handler is never called after StopMonitor returns.
    virtual bool StartMonitor(ChangeHandler handler) = 0;
    virtual void StopMonitor() = 0;
};

}  // namespace tarn
