#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/wizard_page_print.h"
#include "ui/control_ids.h"
#include "ui/design_canvas.h"
#include "ui/preview/preview_driver.h"
#include "ui/preview/preview_subsystems.h"
#include "ui/window_wiring.h"

namespace tarn {

using C = ControlId;

// Test messages show a control by its id.
inline std::ostream& operator<<(std::ostream& out, ControlId id) {
    return out << ControlNumber(id);
}

// The window on the normal (1920-pixel screen) or the large (2560) layout, with the preview's
// stand-ins for the update machinery and a record of the pages it opened.
class WindowFixture {
  public:
    explicit WindowFixture(bool large, int lgIndex = 0) {
        WindowOptions options;
        options.screenWidth = large ? 2560 : 1920;
        options.screenHeight = large ? 1440 : 1080;
        WindowRunHooks hooks;
        hooks.openUrl = [this](const std::string& url) { openedUrls.push_back(url); };
        session = std::make_unique<WindowWiring>(config, subsystems, Clock::Real(), options,
                                                 lgIndex, hooks);
        session->Open();
        Settle();
    }

    MainWindow& window() { return session->window; }
    Wizard& wizard() { return session->wizard; }

    template <typename T = QWidget>
    T* Find(const char* name) {
        return window().findChild<T*>(QString::fromLatin1(name));
    }
    // By control id: the widget whose object name is the id.
    template <typename T = QWidget>
    T* Find(ControlId id) {
        return window().findChild<T*>(ObjectName(id));
    }
    QRect Mapped(const Box& canvas, RectMode mode = RectMode::Canvas) {
        const Box b = DesignRect(canvas, window().clientWidth, window().clientHeight, mode);
        return QRect(b.x1, b.y1, b.width(), b.height());
    }
    std::string LabelText(ControlId id) { return window().Label(id)->text().toStdString(); }

    Config config;
    PreviewSubsystems subsystems;
    std::vector<std::string> openedUrls;
    std::unique_ptr<WindowWiring> session;
};

}  // namespace tarn
