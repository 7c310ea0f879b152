// Shows the wizard window without the update machinery: every page and alert can be opened,
// and --screenshots writes them all as pictures.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "ui/preview/preview_driver.h"
#include "ui/preview/preview_subsystems.h"
#include "ui/resources.h"

namespace {

void Usage() {
    std::cout << "Usage: tarn-update-window-preview [--large] [--page N] [--mask M] [--alert K]\n"
                 "       tarn-update-window-preview --screenshots FOLDER\n"
                 "Shows the wizard window with made-up speaker facts. --page shows a page\n"
                 "(0-15, 20), --mask the coming update's items (0-31), --alert raises an alert\n"
                 "kind (1, 3-12); --screenshots writes every page and alert in both layouts.\n";
}

// strtol leaves end at text when there are no digits, and a leftover character rejects input such
// as "12x". A number too big for a long comes back clamped and then fails the range check. On
// failure out is left as it was.
bool ReadInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool large = false;
    // -1 means no page was asked for, because 0 is itself a page number.
    int page = -1;
    int mask = tarn::kSpeakersAndWifiEu;
    int alert = 0;
    std::string screenshots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--large") {
            large = true;
        } else if (arg == "--page" && hasValue &&
                   ReadInt(argv[i + 1], 0, tarn::PageNumber(tarn::WizardPage::IpSearch), page) &&
                   tarn::IsWizardPage(page)) {
            ++i;
        } else if (arg == "--mask" && hasValue && ReadInt(argv[i + 1], 0, tarn::kUpdateAll, mask)) {
            ++i;
        } else if (arg == "--alert" && hasValue && ReadInt(argv[i + 1], 1, 12, alert) &&
                   tarn::IsAlertKind(alert)) {
            ++i;
        } else if (arg == "--screenshots" && hasValue) {
            screenshots = argv[++i];
        } else {
            // An unknown option, a missing value and a value out of range all end here, since each
            // branch above tests its value as part of its condition. Only --help counts as
            // success.
            Usage();
            return arg == "--help" ? 0 : 2;
        }
    }

    // Built after the options are read, so that the usage text needs no display, and before the
    // font is registered, because Qt's font database needs an application object.
    QApplication app(argc, argv);
    tarn::RegisterBundledFont();
    if (!screenshots.empty()) {
        const int written = tarn::WriteScreenshots(screenshots);
        std::cout << "wrote " << written << " screenshots to " << screenshots << "\n";
        return written > 0 ? 0 : 1;
    }

    tarn::Config config;
    tarn::PreviewSubsystems subsystems;
    tarn::WindowOptions options;
    if (large) {
        options.screenWidth = 2560;
        options.screenHeight = 1440;
    }
    tarn::WindowWiring session(config, subsystems, tarn::Clock::Real(), options, 0);
    session.Open();
    // The mask is used only here, so --mask without --page has no effect.
    if (page >= 0) tarn::ShowPreviewPage(session, static_cast<tarn::WizardPage>(page), mask);
    std::thread raiser;
    if (alert != 0) {
        // Raised from a second thread so that this one can go on into exec() and handle the
        // window's events.
        raiser = std::thread(
            [&session, alert] { session.wizard.RaiseAlert(static_cast<tarn::AlertKind>(alert)); });
    }
    const int code = QApplication::exec();
    session.view.Shutdown();
    // The thread holds a reference to session, so it must end before session is destroyed.
    // Destroying a std::thread that is still joinable would also terminate the program.
    if (raiser.joinable()) raiser.join();
    return code;
}
