#include "common/portal_open_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/sd_bus_handles.h"

namespace tarn {
namespace {

// Closes the descriptor handed to the bus message (which keeps a copy of its own).
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> OpenFolderThroughPortal(const std::string& file,
                                                   const std::string& busAddress,
                                                   int callTimeoutMs) {
    const FileDescriptor opened{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (opened.fd < 0) return file + " cannot be opened (" + dbus::ErrorText(-errno) + ")";
    dbus::BusPtr bus;
    if (int r = dbus::OpenBus(busAddress, dbus::Bus::Session, bus); r < 0)
        return "the session bus cannot be reached (" + dbus::ErrorText(r) + ")";
    sd_bus_set_method_call_timeout(bus.get(), static_cast<std::uint64_t>(callTimeoutMs) * 1000u);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // No parent window: the portal has no handle for an X11 or Wayland window of ours here.
    const int r =
        sd_bus_call_method(bus.get(), "org.freedesktop.portal.Desktop",
                           "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI",
                           "OpenDirectory", &error, &reply, "sha{sv}", "", opened.fd, 0);
    dbus::MessagePtr replyPtr(reply);
    if (r < 0) return "the portal did not open the folder (" + dbus::TakeErrorText(error, r) + ")";
    return std::nullopt;
}

}  // namespace tarn
