#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "usb/hid_backend.h"
#include "usb/update_engine.h"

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

// On a started engine whose link is not open: the first speaker node `backend` (the engine's)
// lists but denies to this user. Nothing while the link is open or when no node is denied.
// Lists under the engine's transport lock, as the link itself does.
std::optional<std::string> DeniedSpeakerNode(CUpdateEngine& engine, HidBackend& backend);

// Tells that the speaker at `node` cannot be opened and names the rule that fixes it, as a
// sentence for a window ("The speaker at ...").
std::string SpeakerPermissionText(const std::string& node);
// The same as one terminal line: "tarn-update: the speaker at ...".
std::string SpeakerPermissionLine(const std::string& node);

// Says once per run that the speaker cannot be opened: CheckOnce returns DeniedSpeakerNode the
// first time there is one, and nothing before or ever after; the front end
// words it with SpeakerPermissionText (window) or SpeakerPermissionLine (terminal). Safe to
// call from any thread.
class SpeakerAccessNotice {
  public:
    std::optional<std::string> CheckOnce(CUpdateEngine& engine, HidBackend& backend);
    bool Told() const { return told_.load(); }

  private:
    std::atomic<bool> told_{false};
};

}  // namespace tarn
