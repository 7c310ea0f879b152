#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "usb/hid_backend.h"

namespace tarn {

// The udev rule that lets the user at the seat open the speaker's hidraw node.
inline constexpr const char* kSpeakerUdevRule = "70-tarn-speaker.rules";

enum class NodeAccess { kAllowed, kPermissionDenied, kMissing, kOtherError };

// Whether this user may open the device node at `path` for reading and writing. Only asks the
// kernel (access(2)); the node is not opened.
NodeAccess CheckNodeAccess(const std::string& path);

// The speaker's interfaces that `backend` lists but this user may not open for lack of
// permission, by path.
std::vector<std::string> SpeakerNodesWithoutPermission(HidBackend& backend);

// Tells that the speaker at `node` cannot be opened and names the rule that fixes it, as a
// sentence for a window ("The speaker at ...").
std::string SpeakerPermissionText(const std::string& node);
// The same as one terminal line: "tarn-update: the speaker at ...".
std::string SpeakerPermissionLine(const std::string& node);

// Says once per run that the speaker cannot be opened: CheckOnce returns the window text the
// first time a speaker node without permission is found, and nothing before or ever after.
// Safe to call from any thread.
class SpeakerAccessNotice {
  public:
    std::optional<std::string> CheckOnce(HidBackend& backend);
    bool Told() const { return told_.load(); }

  private:
    std::atomic<bool> told_{false};
};

}  // namespace tarn
