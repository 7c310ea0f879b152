/*
 * Lists, opens, reads and writes hidraw interfaces through hidapi, and turns udev events into
 * arrival and removal calls. A connection reads on the caller's thread but hands writes to its own
 * writer; both leave their failure text in one shared reason. Device changes come from a separate
 * monitor thread, which a pipe wakes when it has to end. Starting the monitor first stops an
 * earlier one, and destruction stops it before hidapi is shut down.
 */
#include "usb/hidapi_backend.h"

#include <fcntl.h>
#include <hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "common/thread_name.h"
#include "usb/device_access.h"
#include "usb/report_descriptor.h"
#include "usb/timed_writer.h"

namespace tarn {
namespace {

// hidraw paths are /dev/hidrawN; the descriptor is in sysfs beside the device.
bool PathUsesReportIds(const std::string& path) {
    const auto slash = path.rfind('/');
    // For /dev/hidraw3 the node is hidraw3, read from
    // /sys/class/hidraw/hidraw3/device/report_descriptor.
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    // Unknown: the speaker's reports carry id 0, which means it numbers none of them.
    if (!in) return false;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return DescriptorUsesReportIds(bytes.data(), bytes.size());
}

// hidapi's text of the last failure of `device` (or of the last open, for nullptr), in UTF-8.
std::string HidErrorText(hid_device* device) {
    const wchar_t* text = hid_error(device);
    std::string out;
    for (; text && *text; ++text) {
        // A UTF-32 code point: wchar_t is 32 bits on Linux.
        static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
        std::uint32_t c = 0;
        std::memcpy(&c, text, sizeof c);
        if (c > 0xFFFF) continue;  // beyond what hidapi's messages hold
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three-byte form: U+20AC gives E2 (top 4 bits), 82 (middle 6) and AC (low 6).
            out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class HidapiConnection : public HidConnection {
  public:
    HidapiConnection(hid_device* device, bool reportIds)
        : device_(device),
          reportIds_(reportIds),
          // hid_write takes byte 0 as the report id; for a device without ids the kernel drops
          // the 0. The kernel's write is synchronous and may take seconds on a stalled device,
          // hence the writer thread with its time limit.
          writer_(std::in_place, [this, device](const std::uint8_t* data, std::size_t length) {
              const int n = hid_write(device, data, length);
              if (n < 0) why_.Set("write: " + HidErrorText(device));
              return n;
          }) {}
    ~HidapiConnection() override {
        // The writer's callback uses the handle that hid_close frees, so the writer has to go
        // first.
        writer_.reset();
        hid_close(device_);
    }

    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        // Room is needed for the id and at least one data byte.
        if (capacity < 2) return -1;
        if (reportIds_) {
            int n = hid_read_timeout(device_, buffer, capacity, timeoutMs);
            if (n < 0) why_.Set("read: " + HidErrorText(device_));
            return n < 0 ? -1 : n;
        }
        // The device uses no report ids: put the id 0 back in front.
        buffer[0] = 0;
        // Reading starts one byte in, so a 32-byte buffer takes at most 31 from the device. A
        // 16-byte report returns 17, while a timeout stays 0 and is not mistaken for a report
        // holding just the id.
        int n = hid_read_timeout(device_, buffer + 1, capacity - 1, timeoutMs);
        if (n < 0) {
            why_.Set("read: " + HidErrorText(device_));
            return -1;
        }
        return n == 0 ? 0 : n + 1;
    }

    bool Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override {
        // Emptied first, so that a reason still empty after a failed write means hid_write
        // reported no error, and the time limit is named instead.
        why_.Set("");
        if (writer_->Write(report, length, timeoutMs)) return true;
        if (why_.Get().empty())
            why_.Set("write: not done within " + std::to_string(timeoutMs) + " ms");
        return false;
    }

    std::string LastError() const override { return why_.Get(); }

  private:
    FailureReason why_;
    hid_device* device_;
    bool reportIds_;
    // Declared last, so that `why_`, which its callback fills, is built before it; optional, so
    // that the destructor can end it early.
    std::optional<TimedWriter> writer_;
};

}  // namespace

HidapiBackend::HidapiBackend() {
    initialised_ = hid_init() == 0;
}

HidapiBackend::~HidapiBackend() {
    StopMonitor();
    if (initialised_) hid_exit();
}

std::vector<HidInterfaceInfo> HidapiBackend::Enumerate() {
    std::vector<HidInterfaceInfo> list;
    if (!initialised_) return list;
    // Zero for both ids matches every HID device; choosing among them is left to the caller.
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* info = all; info; info = info->next)
        if (info->path) list.push_back({info->vendor_id, info->product_id, info->path});
    hid_free_enumeration(all);
    return list;
}

std::unique_ptr<HidConnection> HidapiBackend::Open(const HidInterfaceInfo& info) {
    if (!initialised_) {
        openError_.Set("hidapi could not start");
        return nullptr;
    }
    // A value left by an earlier call would otherwise be reported as the cause of this failure.
    errno = 0;
    hid_device* device = hid_open_path(info.path.c_str());
    if (!device) {
        // Saved at once, because fetching hidapi's text may change errno.
        const int error = errno;
        std::string why = HidErrorText(nullptr);
        if (error != 0)
            why = why.empty() ? std::strerror(error) : why + " (" + std::strerror(error) + ")";
        openError_.Set(why.empty() ? "hidapi gives no reason" : why);
        return nullptr;
    }
    openError_.Set("");
    return std::make_unique<HidapiConnection>(device, PathUsesReportIds(info.path));
}

bool HidapiBackend::PermissionDenied(const HidInterfaceInfo& info) {
    return CheckNodeAccess(info.path) == NodeAccess::kPermissionDenied;
}

bool HidapiBackend::StartMonitor(ChangeHandler handler) {
    // Assigning to a std::thread that is still joinable would end the process, and the old pipe
    // and udev objects would be lost.
    StopMonitor();
    udev* context = udev_new();
    if (!context) return false;
    // "udev" delivers events after the udev rules have run, so the access rights they set are in
    // place by then.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    // The pipe comes last: when any step fails, only the monitor and the context need releasing.
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (monitor) udev_monitor_unref(monitor);
        udev_unref(context);
        return false;
    }
    udev_ = context;
    udevMonitor_ = monitor;
    {
        std::lock_guard<std::mutex> guard(handlerMutex_);
        handler_ = std::move(handler);
    }
    // The stop above left this set, and the new loop would end at once.
    stop_.store(false);
    monitor_ = std::thread(&HidapiBackend::MonitorLoop, this, monitor);
    return true;
}

void HidapiBackend::StopMonitor() {
    {
        // Waits for a handler call in progress; none starts afterwards. Must not be called from
        // the handler itself, which runs with this mutex held on the thread joined below.
        std::lock_guard<std::mutex> guard(handlerMutex_);
        handler_ = nullptr;
    }
    stop_.store(true);
    if (wakePipe_[1] >= 0) {
        // Ends the poll at once instead of after up to 500 ms.
        char byte = 1;
        (void)!::write(wakePipe_[1], &byte, 1);
    }
    // The loop uses the pipe and the udev monitor, so both are released only after it has ended.
    if (monitor_.joinable()) monitor_.join();
    for (int& fd : wakePipe_) {
        if (fd >= 0) ::close(fd);
        // Makes a repeated stop harmless, such as the one in the destructor.
        fd = -1;
    }
    if (udevMonitor_) udev_monitor_unref(static_cast<udev_monitor*>(udevMonitor_));
    if (udev_) udev_unref(static_cast<udev*>(udev_));
    udevMonitor_ = udev_ = nullptr;
}

void HidapiBackend::MonitorLoop(void* opaque) {
    NameThisThread("usb-monitor");
    auto* monitor = static_cast<udev_monitor*>(opaque);
    pollfd polls[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    while (!stop_.load()) {
        // A timeout (0) and an interrupted poll (-1) both lead back to the check of `stop_`.
        if (::poll(polls, 2, 500) <= 0) continue;
        if (polls[1].revents & POLLIN) break;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) continue;
        const char* action = udev_device_get_action(device);
        int code = 0;
        // The action text belongs to `device`, so it is turned into a code before the unref.
        if (action && std::strcmp(action, "add") == 0) code = kDeviceArrival;
        if (action && std::strcmp(action, "remove") == 0) code = kDeviceRemoveComplete;
        udev_device_unref(device);
        // Other actions, such as "change", are not passed on.
        if (code == 0) continue;
        std::lock_guard<std::mutex> guard(handlerMutex_);
        if (handler_) handler_(code, DeviceBroadcast{});
    }
}

}  // namespace tarn
