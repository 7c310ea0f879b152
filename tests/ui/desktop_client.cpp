/*
 * Lists top-level windows and asks them to close over an X connection separate from the
 * application's own. The constructor opens that connection, the other methods use it and the
 * destructor closes it. If the display cannot be opened the pointer stays null, so Connected()
 * must be true before windows are listed or closed.
 */
#include "tests/ui/desktop_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarn::testing {
namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

DesktopClient::DesktopClient() : display_(XOpenDisplay(nullptr)) {}

DesktopClient::~DesktopClient() {
    if (display_) XCloseDisplay(AsDisplay(display_));
}

std::vector<DesktopClient::WindowId> DesktopClient::Shown(const std::string& title) {
    Display* display = AsDisplay(display_);
    std::vector<WindowId> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (title.empty() || Title(children[i]) == title) found.push_back(children[i]);
    }
    // Xlib allocated the list, so it goes back through XFree.
    if (children) XFree(children);
    return found;
}

// Only asks: the window's owner decides whether to close.
void DesktopClient::RequestClose(WindowId window) {
    Display* display = AsDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent leaves the event in the output buffer; without the flush it could wait there
    // unsent.
    XFlush(display);
}

std::string DesktopClient::Title(WindowId window) {
    XTextProperty name{};
    if (!XGetWMName(AsDisplay(display_), window, &name) || !name.value) return {};
    std::string text(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return text;
}

}  // namespace tarn::testing
