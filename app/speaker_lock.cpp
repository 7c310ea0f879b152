#include "app/speaker_lock.h"

#include <ostream>

#include "wizard/single_instance.h"

namespace tarn {

std::optional<int> RefuseSharedSpeaker(const RunContext& context) {
    if (context.args.Has("--demo")) return std::nullopt;
    std::string error;
    switch (TakeSingleInstanceLock(DefaultInstanceLockPath(), &error)) {
        case LockResult::Held:
            return std::nullopt;
        case LockResult::HeldElsewhere:
            Refuse(context, kSecondInstanceMessage);
            return kExitFailed;
        case LockResult::Failed:
            break;
    }
    Refuse(context, "cannot create the single-instance lock: " + error);
    return kExitFailed;
}

}  // namespace tarn
