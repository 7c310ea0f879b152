/*
 * Asks the portal for an inhibition and later closes it over the same connection. Acquire fills a
 * local Request and moves it into request_ only after every step succeeded, so a non-null request_
 * means the inhibition is held and an early return leaves nothing behind. The mutex stays locked
 * during the bus calls, so Held can block until one of them ends.
 */
#include "common/portal_inhibitor.h"

#include <cstdint>
#include <utility>

#include "common/log.h"
#include "common/sd_bus_handles.h"

namespace tarn {
namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";

// Widens before multiplying, so a large timeout does not overflow int.
std::uint64_t Microseconds(int milliseconds) {
    return static_cast<std::uint64_t>(milliseconds) * 1000u;
}

}  // namespace

// The object path belongs to the request made over this connection, so the two are kept and
// dropped together.
struct PortalInhibitor::Request {
    dbus::BusPtr bus;
    std::string handle;
};

PortalInhibitor::PortalInhibitor() : PortalInhibitor(Options{}) {}

PortalInhibitor::PortalInhibitor(Options options) : options_(std::move(options)) {}

PortalInhibitor::~PortalInhibitor() {
    Release();
}

std::optional<std::string> PortalInhibitor::Acquire() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (request_) return std::nullopt;
    auto request = std::make_unique<Request>();
    if (int r = dbus::OpenBus(options_.busAddress, dbus::Bus::Session, request->bus); r < 0)
        return "the session bus cannot be reached (" + dbus::ErrorText(r) + ")";
    // Also bounds the Close at release.
    sd_bus_set_method_call_timeout(request->bus.get(), Microseconds(options_.callTimeoutMs));
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(request->bus.get(), &call, kPortalService,
                                           "/org/freedesktop/portal/desktop",
                                           "org.freedesktop.portal.Inhibit", "Inhibit");
    dbus::MessagePtr callPtr(call);
    // The arguments are an empty parent window, the flags and a dictionary of options. The 1 is
    // its number of entries: the key "reason" with a variant holding a string.
    if (r >= 0)
        r = sd_bus_message_append(call, "sua{sv}", "", options_.flags, 1, "reason", "s",
                                  options_.reason.c_str());
    if (r < 0) return "the request to the portal cannot be made (" + dbus::ErrorText(r) + ")";
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A timeout of 0 makes sd-bus use the one set on the connection above.
    r = sd_bus_call(request->bus.get(), call, 0, &error, &reply);
    dbus::MessagePtr replyPtr(reply);
    if (r < 0) return "the portal did not inhibit (" + dbus::TakeErrorText(error, r) + ")";
    const char* handle = nullptr;
    if (sd_bus_message_read(reply, "o", &handle) < 0 || !handle)
        return "the portal's answer names no request";
    // The text read from the reply lives only as long as the reply, so it is copied here.
    request->handle = handle;
    request_ = std::move(request);
    return std::nullopt;
}

void PortalInhibitor::Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!request_) return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r =
        sd_bus_call_method(request_->bus.get(), kPortalService, request_->handle.c_str(),
                           "org.freedesktop.portal.Request", "Close", &error, nullptr, "");
    // The connection closes below, which ends the inhibition as well.
    if (r < 0)
        log::Info("portal request {} was not closed: {}", request_->handle,
                  dbus::TakeErrorText(error, r));
    // Done even when Close failed, so Held turns false and the next Acquire starts on a fresh
    // connection.
    request_.reset();
}

bool PortalInhibitor::Held() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return request_ != nullptr;
}

}  // namespace tarn
