#pragma once

#include <optional>

#include "app/commands.h"

namespace tarn {

// Commands that talk to the speaker over USB take the wizard's single-instance lock, so that
// two processes never write to one speaker. Nothing when the lock is held (or --demo, whose
// speaker is the process's own); otherwise the message is printed and the exit status given.
std::optional<int> RefuseSharedSpeaker(const RunContext& context);

}  // namespace tarn
