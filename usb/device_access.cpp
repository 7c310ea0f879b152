/*
 * Finds speaker nodes that are listed but closed to this user, and words the advice about them.
 * The backend's listing is filtered by vendor and product id, then by permission.
 * DeniedSpeakerNode does this while the engine has no link, and SpeakerAccessNotice adds a flag so
 * that a denied node is handed out once.
 */
#include "usb/device_access.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "usb/report_protocol.h"

namespace tarn {

NodeAccess CheckNodeAccess(const std::string& path) {
    if (path.empty()) return NodeAccess::kMissing;
    if (::access(path.c_str(), R_OK | W_OK) == 0) return NodeAccess::kAllowed;
    // Read straight after the failed call, before another library call can change errno.
    switch (errno) {
        case EACCES:
        case EPERM:
            return NodeAccess::kPermissionDenied;
        case ENOENT:
        case ENOTDIR:
            return NodeAccess::kMissing;
        default:
            return NodeAccess::kOtherError;
    }
}

std::vector<std::string> SpeakerNodesWithoutPermission(HidBackend& backend) {
    std::vector<std::string> nodes;
    for (const HidInterfaceInfo& info : backend.Enumerate()) {
        if (info.vendorId != kSpeakerVendorId || info.productId != kSpeakerProductId) continue;
        if (backend.PermissionDenied(info)) nodes.push_back(info.path);
    }
    return nodes;
}

std::string SpeakerPermissionText(const std::string& node) {
    return std::string("The speaker at ") + node +
           " cannot be opened: permission denied. Install the udev rule " + kSpeakerUdevRule +
           " (the tarn-update package puts it in /usr/lib/udev/rules.d/; from the source tree, "
           "copy packaging/" +
           kSpeakerUdevRule +
           " to /etc/udev/rules.d/), run 'udevadm control --reload-rules' as root, then unplug "
           "the speaker and plug it in again.";
}

std::string SpeakerPermissionLine(const std::string& node) {
    std::string text = SpeakerPermissionText(node);
    // Lowers "The" to "the" after the program's prefix. The cast matters because tolower is
    // undefined for negative char values.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return "tarn-update: " + text;
}

std::optional<std::string> DeniedSpeakerNode(CUpdateEngine& engine, HidBackend& backend) {
    if (engine.connected()) return std::nullopt;
    // Held until the return, so it covers the whole listing.
    const auto transport = engine.HoldTransport();
    const std::vector<std::string> nodes = SpeakerNodesWithoutPermission(backend);
    if (nodes.empty()) return std::nullopt;
    return nodes.front();
}

std::optional<std::string> SpeakerAccessNotice::CheckOnce(CUpdateEngine& engine,
                                                          HidBackend& backend) {
    // Spares the listing once the notice is out. Two threads may still both get past here with a
    // node; exchange returns the old value, so the one that sees false reports it. While no node
    // is denied the flag stays clear and later calls look again.
    if (told_.load()) return std::nullopt;
    std::optional<std::string> node = DeniedSpeakerNode(engine, backend);
    if (!node || told_.exchange(true)) return std::nullopt;
    return node;
}

}  // namespace tarn
