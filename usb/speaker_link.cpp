// The link to the master speaker: scanning, opening and closing it under the transport lock,
// and following the arrivals and removals the system reports.
#include <vector>

#include "usb/report_trace.h"
#include "usb/update_engine.h"

namespace tarn {
namespace {
constexpr std::uint32_t kSpeakerId =
    static_cast<std::uint32_t>(kSpeakerVendorId) * 65536u + kSpeakerProductId;
// After a reconnect the failure count restarts here, so the next try comes 21 failures later.
constexpr int kFailuresAfterReconnect = 10;
}  // namespace

void CUpdateEngine::CloseLinkLocked() {
    if (deviceHandle_.load() == 0) return;
    HidDeviceClose(hid_.get(), deviceHandle_.load());
    deviceHandle_.store(0);
    connected_.store(0);
}

bool CUpdateEngine::OpenLinkLocked() {
    HidHandle handle = 0;
    if (!HidDeviceOpen(hid_.get(), kSpeakerVendorId, kSpeakerProductId, handle,
                       [this](const std::uint8_t* report, std::size_t length) {
                           OnHidReport(report, length);
                       }))
        return false;
    deviceHandle_.store(handle);
    lostCountdown_.store(0);
    connected_.store(1);
    return true;
}

bool CUpdateEngine::WriteReport(const std::uint8_t* bytes, std::size_t length) {
    usbtrace::Outgoing(bytes, length);
    std::lock_guard<std::mutex> transport(transportLock_);
    return HidDeviceWrite(hid_.get(), deviceHandle_.load(), bytes, length) != 0;
}

void CUpdateEngine::Reconnect() {
    connected_.store(0);
    {
        std::lock_guard<std::mutex> transport(transportLock_);
        CloseLinkLocked();
        OpenLinkLocked();
    }
    failures_.store(kFailuresAfterReconnect);
}

void CUpdateEngine::ScanForSpeaker() {
    std::lock_guard<std::mutex> transport(transportLock_);
    ScanForSpeakerLocked();
}

void CUpdateEngine::ScanForSpeakerLocked() {
    if (!hid_) return;
    const int count = HidDeviceList(hid_.get(), 0, nullptr);
    std::vector<std::uint32_t> identifiers(static_cast<std::size_t>(count > 0 ? count : 0));
    const int listed =
        identifiers.empty() ? 0 : HidDeviceList(hid_.get(), count, identifiers.data());
    for (int i = 0; i < listed; ++i) {
        if (identifiers[static_cast<std::size_t>(i)] != kSpeakerId) continue;
        CloseLinkLocked();
        present_.store(1);
        OpenLinkLocked();
        return;
    }
    const bool wasPresent = present_.exchange(0) == 1;
    CloseLinkLocked();
    // Counted once the link is closed: a watcher that sees the count must not find it open.
    if (wasPresent) unplugs_.fetch_add(1);
}

void CUpdateEngine::HandleDeviceChange(int eventCode, const DeviceBroadcast* data) {
    if (eventCode != kDeviceArrival && eventCode != kDeviceRemoveComplete) return;
    if (!data || data->deviceType != kDeviceTypeInterface || data->classGuid != hidClassGuid_)
        return;
    std::lock_guard<std::mutex> transport(transportLock_);
    if (eventCode == kDeviceRemoveComplete) {
        lostCountdown_.store(3);
        QueueCommand(kCmdQuerySlave);
        removed_.store(1);
    }
    ScanForSpeakerLocked();
}

}  // namespace tarn
