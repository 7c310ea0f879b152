#pragma once

// A second client of the X display that does what a window manager does. Xlib stays in its own
// file: its macros (None, Bool, Status) clash with GoogleTest's names.
#include <string>
#include <vector>

namespace tarn::testing {

class DesktopClient {
  public:
    using WindowId = unsigned long;

    DesktopClient();  // the display of $DISPLAY
    ~DesktopClient();
    DesktopClient(const DesktopClient&) = delete;
    DesktopClient& operator=(const DesktopClient&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // The top-level windows on the screen; with `title`, only those that bear it.
    std::vector<WindowId> Shown(const std::string& title = {});
    // WM_DELETE_WINDOW, as the title bar, the taskbar's "Close window" or Alt+F4 send it.
    void RequestClose(WindowId window);

  private:
    std::string Title(WindowId window);

    void* display_;
};

}  // namespace tarn::testing
