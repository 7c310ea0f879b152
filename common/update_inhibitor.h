#pragma once

#include <optional>
#include <string>

#include "common/logind_inhibitor.h"
#include "common/portal_inhibitor.h"

namespace tarn {

// Holds off whatever would cut an update short: the login manager's block lock on shutdown,
// sleep and idle (system bus), and the desktop portal's inhibition of logout, suspend and idle
// (session bus), which is how a desktop session learns not to log out. Either may be missing;
// the update goes on with what could be had. Acquire and Release may be called from any
// thread; the destructor releases.
class UpdateInhibitor {
  public:
    struct Options {
        LogindInhibitor::Options login;
        PortalInhibitor::Options portal;
    };

    UpdateInhibitor();
    explicit UpdateInhibitor(Options options);

    // Takes both locks unless held. Returns why the login manager's lock cannot be had, the
    // first time (see LogindInhibitor::Acquire). A missing portal is only
    // logged: many desktops run none and are held off by the login manager's lock alone.
    std::optional<std::string> Acquire();
    // Lets both go.
    void Release();

    const LogindInhibitor& login() const { return login_; }
    const PortalInhibitor& portal() const { return portal_; }

  private:
    LogindInhibitor login_;
    PortalInhibitor portal_;
};

}  // namespace tarn
