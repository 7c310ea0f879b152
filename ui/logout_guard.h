#pragma once

#include <functional>

class QGuiApplication;

namespace tarn {

// Where the desktop session asks the application before it logs out (X11 session management,
// without a portal to hold it off), the logout is refused while `busy` says an update runs,
// provided the session manager lets the application interact. `busy` is called on the GUI
// thread for as long as the application lives.
void RefuseLogoutWhile(QGuiApplication& application, std::function<bool()> busy);

}  // namespace tarn
