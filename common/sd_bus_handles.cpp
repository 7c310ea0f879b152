/*
 * Opens sd-bus connections and turns failures, passed as negative errno values, into text.
 */
#include "common/sd_bus_handles.h"

#include <cstring>

namespace tarn::dbus {

int OpenBus(const std::string& address, Bus which, BusPtr& out) {
    sd_bus* bus = nullptr;
    if (address.empty()) {
        const int r = which == Bus::System ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
        // After a failure bus is still null, which leaves out empty.
        out.reset(bus);
        return r;
    }
    int r = sd_bus_new(&bus);
    if (r < 0) return r;
    out.reset(bus);
    if ((r = sd_bus_set_address(bus, address.c_str())) < 0) return r;
    // Must precede the start, which then sends the Hello a message bus expects first.
    if ((r = sd_bus_set_bus_client(bus, 1)) < 0) return r;
    return sd_bus_start(bus);
}

std::string ErrorText(int negativeErrno) {
    return std::strerror(-negativeErrno);
}

std::string TakeErrorText(sd_bus_error& error, int negativeErrno) {
    // Copied before the free below, which releases the message.
    std::string text = error.message ? error.message : ErrorText(negativeErrno);
    sd_bus_error_free(&error);
    return text;
}

}  // namespace tarn::dbus
