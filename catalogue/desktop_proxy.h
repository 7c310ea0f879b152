#pragma once

#include <optional>
#include <string>

namespace tarn {

// The proxy the desktop's settings give for `url` (GNOME's, KDE's, a PAC file's), asked of
// libproxy; for a program started from the desktop's menu, which has no proxy variables.
// Nothing when a proxy variable (http_proxy, https_proxy, all_proxy, no_proxy, in either
// case) is set, for libcurl reads those itself, and nothing when the answer is "direct" or
// no proxy libcurl can use. Every thread may ask.
std::optional<std::string> DesktopProxyFor(const std::string& url);

}  // namespace tarn
