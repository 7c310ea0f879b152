#include "usb/hid_device.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/log.h"
#include "common/thread_name.h"

namespace tarn {
namespace {

// The reader cannot be woken from hidapi's read, so it wakes on its own to see whether a close
// has begun: as often as the close waits before it ends the reader, so a close takes no longer
// and an idle link costs 2 wake-ups a second.
int ReadPollMs(const Clock& clock) {
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.ToReal(kCloseWait));
    return std::max<int>(1, static_cast<int>(wait.count()));
}

// Reports must not wait behind other work; without the privilege to raise the priority the
// link still works, only with more latency under load.
void TryRaiseReaderPriority() {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -20);
}

void ReaderLoop(CHidDevice* device, std::shared_ptr<HidConnection> connection) {
    NameThisThread("usb-reader");
    TryRaiseReaderPriority();
    const int pollMs = ReadPollMs(device->clock);
    std::uint8_t buffer[kInputBufferSize];
    bool failing = false;
    while (device->running.load()) {
        std::memset(buffer, 0, sizeof buffer);
        int length = connection->Read(buffer, sizeof buffer, pollMs);
        if (length < 0) {
            // Said once for each run of failures: a removed device fails every poll.
            if (!failing) log::Warn("USB read failed: {}", connection->LastError());
            failing = true;
            // A removed device: wait for the close that the removal brings.
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
            continue;
        }
        failing = false;
        if (length == 0) continue;
        std::lock_guard<std::mutex> guard(device->callbackMutex);
        if (!device->running.load()) break;
        if (device->callback) device->callback(buffer, static_cast<std::size_t>(length));
    }
}

void CloseDevice(CHidDevice* device) {
    // From here on no callback starts; one in progress is waited for, never cut short.
    device->running.store(0);
    { std::lock_guard<std::mutex> guard(device->callbackMutex); }
    if (device->writeHandle.load() != 0) {
        device->clock.Sleep(kCloseWait);
        device->writeHandle.store(0);
    }
    if (device->readerThread.joinable()) device->readerThread.join();
    device->connection.reset();
    device->callback = nullptr;
}

}  // namespace

CHidDevice* HidDeviceCreate(std::shared_ptr<HidBackend> backend, const Clock& clock) {
    return new (std::nothrow) CHidDevice(std::move(backend), clock);
}

CHidDevice::~CHidDevice() {
    CloseDevice(this);
}

int HidDeviceDestroy(CHidDevice* device) {
    delete device;  // closes it
    return 1;
}

int HidDeviceOpen(CHidDevice* device, std::uint16_t vendorId, std::uint16_t productId,
                  HidHandle& outHandle, HidReportCallback callback) {
    if (!device || device->writeHandle.load() != 0) return 0;
    std::shared_ptr<HidConnection> connection;
    for (const HidInterfaceInfo& info : device->backend->Enumerate()) {
        if (info.vendorId != vendorId || info.productId != productId) continue;
        connection = device->backend->Open(info);
        if (connection) break;  // one that cannot be opened is skipped
        log::Warn("USB: {} could not be opened: {}", info.path, device->backend->LastOpenError());
    }
    if (!connection) {
        CloseDevice(device);
        return 0;
    }
    if (device->readerThread.joinable()) {
        // A reader that still runs belongs to an earlier connection: end it first.
        CloseDevice(device);
    }
    device->connection = connection;
    device->callback = std::move(callback);
    device->writeHandle.store(++device->lastHandle);
    device->running.store(1);
    try {
        device->readerThread = std::thread(ReaderLoop, device, connection);
    } catch (const std::system_error&) {
        CloseDevice(device);
        return 0;
    }
    outHandle = device->writeHandle.load();
    return 1;
}

int HidDeviceClose(CHidDevice* device, HidHandle) {
    if (!device) return 0;
    CloseDevice(device);
    device->clock.Sleep(kCloseWait);
    return 1;
}

int HidDeviceWrite(CHidDevice* device, HidHandle, const std::uint8_t* bytes, std::size_t length) {
    if (!device || device->writeHandle.load() == 0 || !device->connection) return 0;
    auto limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(device->clock.ToReal(kWriteLimit));
    int limitMs = std::max<int>(1, static_cast<int>(limit.count()));
    if (device->connection->Write(bytes, length, limitMs)) return 1;
    log::Warn("USB write failed: {}", device->connection->LastError());
    return 0;
}

int HidDeviceList(CHidDevice* device, int capacity, std::uint32_t* identifiers) {
    if (!device) return 0;
    std::vector<HidInterfaceInfo> list = device->backend->Enumerate();
    if (capacity <= 0) return static_cast<int>(list.size());
    int filled = 0;
    for (const HidInterfaceInfo& info : list) {
        if (filled >= capacity) break;
        identifiers[filled++] = static_cast<std::uint32_t>(info.vendorId) * 65536u + info.productId;
    }
    return filled;
}

}  // namespace tarn
