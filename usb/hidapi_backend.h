#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "usb/hid_backend.h"

namespace tarn {

// Real HID interfaces through hidapi's hidraw backend; arrivals and removals come from a libudev
// monitor on the hidraw subsystem. Reports keep byte 0 = report id both ways, also for devices
// that use no report ids (hidraw leaves the byte out of their input reports).
class HidapiBackend : public HidBackend {
  public:
    HidapiBackend();
    ~HidapiBackend() override;

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& info) override;
    std::string LastOpenError() const override { return openError_.Get(); }
    // Checks the hidraw node's access rights for this user, without opening it.
    bool PermissionDenied(const HidInterfaceInfo& info) override;
    bool StartMonitor(ChangeHandler handler) override;
    void StopMonitor() override;

  private:
    void MonitorLoop(void* monitor);

    bool initialised_ = false;
    FailureReason openError_;
    std::mutex handlerMutex_;
    ChangeHandler handler_;
    std::thread monitor_;
    std::atomic<bool> stop_{false};
    int wakePipe_[2] = {-1, -1};
    void* udev_ = nullptr;
    void* udevMonitor_ = nullptr;
};

}  // namespace tarn
