// Widgets need the application object before any test runs; the offscreen platform unless the
// caller chose another (the Xvfb run picks xcb).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/resources.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tarn::RegisterBundledFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
