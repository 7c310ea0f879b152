/*
 * Pairs two independent locks, where only a failure of the login manager's reaches the caller.
 */
#include "common/update_inhibitor.h"

#include <utility>

#include "common/log.h"

namespace tarn {

UpdateInhibitor::UpdateInhibitor() : UpdateInhibitor(Options{}) {}

UpdateInhibitor::UpdateInhibitor(Options options)
    : login_(std::move(options.login)), portal_(std::move(options.portal)) {}

std::optional<std::string> UpdateInhibitor::Acquire() {
    auto cannot = login_.Acquire();
    // The portal is asked even when the login manager refused, as either lock helps alone.
    if (auto missing = portal_.Acquire())
        log::Info("the desktop session is not asked to wait for the update: {}", *missing);
    return cannot;
}

void UpdateInhibitor::Release() {
    portal_.Release();
    login_.Release();
}

}  // namespace tarn
