#pragma once

// Owners and openers of sd-bus objects for the D-Bus clients in common/; included by their .cpp
// files only, so that the clients' headers show nothing of libsystemd.
#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace tarn::dbus {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

enum class Bus { System, Session };

// Connects to the bus at `address`, or to the usual bus of `which` when it is empty. Returns
// sd-bus's result (negative errno on failure).
int OpenBus(const std::string& address, Bus which, BusPtr& out);

// The text of a negative errno.
std::string ErrorText(int negativeErrno);

// The text of a failed call: the error's message, or the errno's text when it carries none.
// Frees the error.
std::string TakeErrorText(sd_bus_error& error, int negativeErrno);

}  // namespace tarn::dbus
