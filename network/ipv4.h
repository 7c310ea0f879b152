#pragma once

#include <string>

namespace tarn {

// True for dotted decimal IPv4 text: four numbers 0 to 255 of one to three digits, nothing
// else. Every address read from outside passes this test before it reaches a command or a URL.
bool IsDottedIpv4(const std::string& text);

// "http://" + address (+ ":port" when not 80) + path; empty when the address is not dotted IPv4.
std::string ModuleUrl(const std::string& address, int port, const std::string& path);

// True when a TCP connection to address:port is made within the time-out (real milliseconds).
// Stands in for the platform's "can this URL be reached" test.
bool CanConnect(const std::string& address, int port, int timeoutMs);

}  // namespace tarn
