/*
 * Builds a mock hidraw device with umockdev and answers the file operations made on its node.
 * HidrawTestbed creates the sysfs chain and the node file; HidrawNodeBridge attaches to that node,
 * serves the descriptor ioctls and carries reports between the node and a socket pair whose other
 * end goes to a device emulator. Reads and reports meet under mutex_: a report waits in reports_
 * for a read, or a read waits in pending_ for a report, and the pump thread matches them and
 * expires old reads. The bridge keeps a reference to the testbed, which must outlive it.
 */
#include "tests/usb/hidraw_testbed.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <umockdev.h>

namespace tarn::test {
namespace {

// Pads to at least four digits. Both cases are needed: 0x27AC is "27ac" in the USB attributes but
// "27AC" in the HID names.
std::string Hex4(unsigned value, bool upper) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value);
    return text;
}

// Takes ownership of a GLib string and frees it; null becomes an empty string.
std::string TakeString(gchar* text) {
    std::string value = text ? text : "";
    g_free(text);
    return value;
}

// How long a read() waits for a report before it reports "nothing yet" (EAGAIN), as a read
// on a non-blocking node would: the caller's own time-out then applies.
constexpr auto kReadHold = std::chrono::milliseconds(5);

}  // namespace

HidrawTestbed::HidrawTestbed() : testbed_(umockdev_testbed_new()) {}

HidrawTestbed::~HidrawTestbed() {
    g_object_unref(testbed_);
}

// True only when the process runs under umockdev's preload library, which redirects file access to
// the testbed.
bool HidrawTestbed::Available() {
    return umockdev_in_mock_environment();
}

// Adds a USB device, its interface, the HID device and the hidraw node, each as the child of the
// one before, since code that looks up a hidraw node's ids walks up these parents. Returns the
// sysfs path of the hidraw entry, the one Unplug, RemoveDevice and Uevent take.
std::string HidrawTestbed::AddDevice(const std::string& name, std::uint16_t vendorId,
                                     std::uint16_t productId,
                                     const std::vector<std::uint8_t>& descriptor) {
    // This number goes into the USB name, the HID name and the device minor, which keeps several
    // devices apart. With n = 2, vendor 0x27AC and product 0x1050 they are "1-2",
    // "0003:27AC:1050.0002" and 247:2.
    const int n = next_++;
    const std::string usbName = "1-" + std::to_string(n);
    const std::string vid = Hex4(vendorId, false), pid = Hex4(productId, false);
    // The first nullptr after the names and values ends the attributes, the second ends the uevent
    // properties. The returned path is owned here and freed at the end.
    gchar* usb = umockdev_testbed_add_device(
        testbed_, "usb", usbName.c_str(), nullptr, "idVendor", vid.c_str(), "idProduct",
        pid.c_str(), "bcdDevice", "0100", "manufacturer", "Maker", "product", "Speaker", "serial",
        "0001", nullptr, "DEVTYPE", "usb_device", nullptr);
    gchar* interface = umockdev_testbed_add_device(testbed_, "usb", (usbName + ":1.0").c_str(), usb,
                                                   "bInterfaceNumber", "00", nullptr, "DEVTYPE",
                                                   "usb_interface", nullptr);
    const std::string hidName = "0003:" + Hex4(vendorId, true) + ":" + Hex4(productId, true) + "." +
                                Hex4(static_cast<unsigned>(n), true);
    // HID_ID has eight-digit ids, hence the extra zeros: "0003:000027AC:00001050".
    const std::string hidId = "0003:0000" + Hex4(vendorId, true) + ":0000" + Hex4(productId, true);
    gchar* hid = umockdev_testbed_add_device(testbed_, "hid", hidName.c_str(), interface, nullptr,
                                             "HID_ID", hidId.c_str(), "HID_NAME", "Maker Speaker",
                                             "HID_UNIQ", "0001", nullptr);
    // A local copy, because the call takes a non-const pointer.
    std::vector<std::uint8_t> bytes = descriptor;
    umockdev_testbed_set_attribute_binary(testbed_, hid, "report_descriptor", bytes.data(),
                                          static_cast<int>(bytes.size()));
    const std::string dev = "/dev/" + name;
    const std::string majorMinor = "247:" + std::to_string(n);
    gchar* raw =
        umockdev_testbed_add_device(testbed_, "hidraw", name.c_str(), hid, "dev",
                                    majorMinor.c_str(), nullptr, "DEVNAME", dev.c_str(), nullptr);
    // The node itself: umockdev records its device number but leaves the file to the caller.
    // A plain file: poll() is not emulated and always finds it readable, so a reader goes on
    // to read(), which the bridge holds until a report is there (or briefly, then EAGAIN).
    const std::string file = NodeFile(name);
    // A node file that already exists under this name is kept and reused.
    if (::access(file.c_str(), F_OK) != 0) {
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
    }
    g_free(usb);
    g_free(interface);
    g_free(hid);
    return TakeString(raw);
}

// The class entry goes first, so a listener that enumerates on the event no longer finds the node.
// The event is sent while the device is still in the testbed, and only then is the device removed.
void HidrawTestbed::Unplug(const std::string& syspath, const std::string& name) {
    ::unlink((Root() + "/sys/class/hidraw/" + name).c_str());
    Uevent(syspath, "remove");
    RemoveDevice(syspath);
}

void HidrawTestbed::RemoveDevice(const std::string& syspath) {
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
}

void HidrawTestbed::Uevent(const std::string& syspath, const char* action) {
    umockdev_testbed_uevent(testbed_, syspath.c_str(), action);
}

std::string HidrawTestbed::Root() const {
    return TakeString(umockdev_testbed_get_root_dir(testbed_));
}

// The node's real place on disk, below the testbed root. attach_ioctl is given the "/dev/..." form
// instead, as a client would open it.
std::string HidrawTestbed::NodeFile(const std::string& name) const {
    return Root() + "/dev/" + name;
}

// The signals are connected before the handler is attached, so no client can arrive unanswered,
// and the pump starts last because it uses the socket and the queues. A failed attach is only
// printed: the object still exists, but no client reaches it.
HidrawNodeBridge::HidrawNodeBridge(HidrawTestbed& testbed, const std::string& node,
                                   std::vector<std::uint8_t> descriptor)
    : testbed_(testbed), node_(node), descriptor_(std::move(descriptor)) {
    int pair[2];
    // Message boundaries matter here: one message on this socket is one HID report.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
        hostEnd_ = pair[0];
        deviceEnd_ = pair[1];
    }
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&HidrawNodeBridge::OnIoctl), this);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(&HidrawNodeBridge::OnRead), this);
    g_signal_connect(handler_, "handle-write", G_CALLBACK(&HidrawNodeBridge::OnWrite), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(&HidrawNodeBridge::OnConnected),
                     this);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(&HidrawNodeBridge::OnVanished), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_.raw(), ("/dev/" + node_).c_str(), handler_,
                                       &error)) {
        std::fprintf(stderr, "attach_ioctl %s: %s\n", node_.c_str(),
                     error ? error->message : "failed");
        g_clear_error(&error);
    }
    pump_ = std::thread(&HidrawNodeBridge::Pump, this);
}

// The order matters. The pump is joined first, within about one 5 ms poll, because it completes
// pending reads; then the node is detached so that no new reads come in; only then are the
// leftover clients released and the sockets closed.
HidrawNodeBridge::~HidrawNodeBridge() {
    stop_.store(true);
    pump_.join();
    GError* error = nullptr;
    umockdev_testbed_detach_ioctl(testbed_.raw(), ("/dev/" + node_).c_str(), &error);
    g_clear_error(&error);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (PendingRead& read : pending_) g_object_unref(read.client);
        pending_.clear();
    }
    g_object_unref(handler_);
    if (hostEnd_ >= 0) ::close(hostEnd_);
    if (deviceEnd_ >= 0) ::close(deviceEnd_);
}

// Hands the descriptor over to the caller, who must close it. The field becomes -1, so the
// destructor leaves it alone and a second call returns -1.
int HidrawNodeBridge::TakeDeviceEnd() {
    const int fd = deviceEnd_;
    deviceEnd_ = -1;
    return fd;
}

// Answers a read with one report and drops whatever does not fit the reader's buffer. A 17-byte
// report gives a reader that asked for 64 bytes 16 of them. The caller holds mutex_ and keeps its
// own reference to the client.
void HidrawNodeBridge::CompleteRead(UMockdevIoctlClient* client,
                                    const std::vector<std::uint8_t>& report) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Byte 0 is the report id 0: a device without numbered reports delivers the rest.
    const std::size_t payload = report.empty() ? 0 : report.size() - 1;
    const std::size_t n = std::min<std::size_t>(payload, static_cast<std::size_t>(arg->data_len));
    std::memcpy(arg->data, report.data() + 1, n);
    umockdev_ioctl_client_complete(client, static_cast<glong>(n), 0);
}

void HidrawNodeBridge::Pump() {
    while (!stop_.load()) {
        pollfd p{hostEnd_, POLLIN, 0};
        // The 5 ms limit bounds how late a stop request or an expired read is noticed. The mutex
        // is taken only after the poll, so OnRead is not held up during the wait.
        const int ready = ::poll(&p, 1, 5);
        std::lock_guard<std::mutex> guard(mutex_);
        if (ready > 0 && (p.revents & POLLIN)) {
            std::uint8_t buffer[64];
            // Must not block, since mutex_ is held.
            const ssize_t n = ::recv(hostEnd_, buffer, sizeof buffer, MSG_DONTWAIT);
            // The hello is recognised by position alone: the first message is swallowed whatever
            // it contains and never reaches a reader.
            if (n > 0 && !helloSeen_) {
                helloSeen_ = true;  // the emulator's hello
            } else if (n > 0) {
                std::vector<std::uint8_t> report(buffer, buffer + n);
                // The oldest waiting read gets the report. Reports are stored only when no read
                // waits, and OnRead parks a read only when no report is stored, so the two queues
                // are never both filled.
                if (!pending_.empty()) {
                    CompleteRead(pending_.front().client, report);
                    // Gives back the reference taken in OnRead.
                    g_object_unref(pending_.front().client);
                    pending_.erase(pending_.begin());
                } else {
                    reports_.push_back(std::move(report));
                }
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // Runs on every pass, with or without a report. As the poll can add its own 5 ms to the
        // hold, an unanswered read ends after roughly 5 to 10 ms.
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->giveUpAt > now) {
                ++it;
                continue;
            }
            umockdev_ioctl_client_complete(it->client, -1, EAGAIN);
            g_object_unref(it->client);
            it = pending_.erase(it);
        }
    }
}

// Serves the two report descriptor requests. Each path completes the client exactly once and
// returns TRUE, which tells umockdev that the request was handled.
int HidrawNodeBridge::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* opaque) {
    auto* self = static_cast<HidrawNodeBridge*>(opaque);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    if (request == HIDIOCGRDESCSIZE) {
        // The ioctl argument is a pointer in the client's memory; resolving it gives a local copy
        // that is written back on completion. The value must therefore be filled in before the
        // complete call, and the copy released after it.
        UMockdevIoctlData* size = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error);
        if (!size) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        const int value = static_cast<int>(self->descriptor_.size());
        std::memcpy(size->data, &value, sizeof value);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(size);
        return TRUE;
    }
    if (request == HIDIOCGRDESC) {
        UMockdevIoctlData* out =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &error);
        if (!out) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        hidraw_report_descriptor descriptor{};
        // On input the size field says how many descriptor bytes the caller wants, so it is read
        // first and the copy is limited to the smaller of that and the real length.
        std::memcpy(&descriptor.size, out->data, sizeof descriptor.size);
        const std::size_t n = std::min<std::size_t>(descriptor.size, self->descriptor_.size());
        std::memcpy(out->data + offsetof(hidraw_report_descriptor, value), self->descriptor_.data(),
                    n);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(out);
        return TRUE;
    }
    // ENOTTY is the usual answer to an ioctl that a device does not know.
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
}

// Answers at once from the stored reports, or parks the read for Pump to finish with a report or
// EAGAIN.
int HidrawNodeBridge::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* opaque) {
    auto* self = static_cast<HidrawNodeBridge*>(opaque);
    std::lock_guard<std::mutex> guard(self->mutex_);
    if (!self->reports_.empty()) {
        self->CompleteRead(client, self->reports_.front());
        self->reports_.pop_front();
        return TRUE;
    }
    // The client is used after this callback returns, so it needs a reference; whoever takes the
    // entry out of pending_ drops it.
    g_object_ref(client);
    self->pending_.push_back({client, std::chrono::steady_clock::now() + kReadHold});
    return TRUE;
}

// Forwards the bytes unchanged, report id included. It needs no lock, as it touches only the
// socket and an atomic counter, and only writes sent in full are counted.
int HidrawNodeBridge::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* opaque) {
    auto* self = static_cast<HidrawNodeBridge*>(opaque);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The flags turn a full socket or a closed device end into an error, which the writer sees as
    // EIO, instead of a block or a SIGPIPE.
    const ssize_t sent = ::send(self->hostEnd_, arg->data, static_cast<std::size_t>(arg->data_len),
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == arg->data_len) self->written_.fetch_add(1);
    umockdev_ioctl_client_complete(client, sent < 0 ? -1 : static_cast<glong>(sent),
                                   sent < 0 ? EIO : 0);
    return TRUE;
}

void HidrawNodeBridge::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, void* opaque) {
    static_cast<HidrawNodeBridge*>(opaque)->opens_.fetch_add(1);
}

// A client can close the node while its read is parked. Its entries are dropped without an answer,
// so that Pump does not later complete a read for a client that is gone.
void HidrawNodeBridge::OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* opaque) {
    auto* self = static_cast<HidrawNodeBridge*>(opaque);
    std::lock_guard<std::mutex> guard(self->mutex_);
    for (auto it = self->pending_.begin(); it != self->pending_.end();) {
        if (it->client != client) {
            ++it;
            continue;
        }
        g_object_unref(it->client);
        it = self->pending_.erase(it);
    }
}

}  // namespace tarn::test
