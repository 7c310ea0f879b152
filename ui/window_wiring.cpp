/*
 * Ties the window, its view and a wizard together and runs them in a Qt event loop. Clicks go from
 * the window's handlers straight to the wizard, whose changes come back through the view as queued
 * calls. The wizard is either owned here, and then Open also opens it and starts four timers, or
 * it comes from an attach callback. Both RunWizardWindow forms prepare the application before the
 * window is built, and call the closed hook while the wiring still exists.
 */
#include "ui/window_wiring.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <memory>

#include "ui/resources.h"
#include "wizard/page_content.h"

namespace tarn {

// Members are built in declaration order, which this relies on: the view needs the window, the
// owned wizard needs the view, and the reference is bound to that wizard afterwards.
WindowWiring::WindowWiring(const Config& config, UpdateSubsystems& subsystems, const Clock& clock,
                           WindowOptions options, int lgIndex, WindowRunHooks hooks)
    : window(options, lgIndex),
      view(window),
      ownWizard_(std::make_unique<Wizard>(config, subsystems, view)),
      wizard(*ownWizard_),
      clock_(&clock),
      hooks_(std::move(hooks)) {
    wizard.largeLayout = window.largeLayout;
    wizard.lgIndex.store(lgIndex);
    ConnectHandlers([&subsystems](int index) { subsystems.SetSelectedSpeaker(index); });
}

// Leaves ownWizard_ empty and clock_ null, the two conditions by which Open skips opening the
// wizard and starting the timers.
WindowWiring::WindowWiring(const AttachWizard& attach, const std::function<void(int)>& pickSpeaker,
                           WindowOptions options, int lgIndex, WindowRunHooks hooks)
    : window(options, lgIndex),
      view(window),
      wizard(attach(view)),
      clock_(nullptr),
      hooks_(std::move(hooks)) {
    ConnectHandlers(pickSpeaker);
}

void WindowWiring::ConnectHandlers(std::function<void(int)> pickSpeaker) {
    WindowHandlers& h = window.handlers;
    h.next = [this] { wizard.OnNext(); };
    h.back = [this] { wizard.OnBack(); };
    h.update = [this] { wizard.OnUpdate(); };
    h.close = [this] { wizard.OnClose(); };
    h.link = [this] { wizard.OnLink(); };
    h.regionDropDown = [this] { wizard.OnRegionDropDown(); };
    h.regionChange = [this](int index) { wizard.OnRegionChange(index); };
    h.saveAsDefaultChanged = [this](bool ticked) { wizard.saveAsDefault.store(ticked); };
    h.speakerPicked = std::move(pickSpeaker);
    h.openUrl = hooks_.openUrl ? hooks_.openUrl : [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
}

WindowWiring::~WindowWiring() {
    // Stops the ticks first, then releases a thread blocked in an alert. The members go in reverse
    // order after that, so an owned wizard is destroyed before the view and window it draws into.
    for (QTimer& timer : timers_) timer.stop();
    view.Shutdown();
}

void WindowWiring::Open() {
    if (ownWizard_) wizard.Open();
    // The first frame already shows page 0.
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
    window.show();
    window.searchAnimation->Start();
    if (!clock_) return;
    const Clock& clock = *clock_;
    const Clock::Millis periods[4] = {kTimer1Period, kTimer2Period, kTimer3Period, kTimer4Period};
    for (int i = 0; i < 4; ++i) {
        const auto real =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.ToReal(periods[i]));
        // The cast cuts fractions, so a fast clock can turn a period into 0, and a QTimer of 0
        // fires on each pass of the event loop. A real period of 0.4 ms becomes 0 and is raised to
        // 1.
        timers_[i].setInterval(std::max<int>(1, static_cast<int>(real.count())));
        QObject::connect(&timers_[i], &QTimer::timeout, &window, [this, i] {
            // The index counts from 0 and the timers from 1: index 1 is timer 2, and the hook
            // receives 2.
            if (i == 1) wizard.LowerStepCountdown();
            if (i == 2) wizard.LowerGuideCountdown();
            if (hooks_.onTimer) hooks_.onTimer(i + 1);
        });
        timers_[i].start();
    }
}

namespace {

std::unique_ptr<QApplication> PrepareApplication(int& argc, char** argv) {
    std::unique_ptr<QApplication> owned;
    // An application made by the caller is reused and the returned pointer stays empty. A new one
    // is handed back so that it outlives the window.
    if (!QApplication::instance()) owned = std::make_unique<QApplication>(argc, argv);
    // Lets the desktop match the window with its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.TarnUpdate"));
    // A font that fails to load is reported, and the start goes on once the box is dismissed.
    if (!RegisterBundledFont()) {
        QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromUtf8(kFontLoadFailedMessage),
                        QMessageBox::Ok);
        box.exec();
    }
    QApplication::setQuitOnLastWindowClosed(true);
    return owned;
}

// Shows the window, runs the event loop until it closes, then lets the caller read the wizard.
int RunUntilClosed(WindowWiring& wiring, const std::function<void(Wizard&)>& closed,
                   const std::function<void(WindowWiring&)>& opened) {
    wiring.Open();
    if (opened) opened(wiring);
    const int code = QApplication::exec();
    // Comes before the closed hook, which may wait for a thread that is itself blocked in an
    // alert.
    wiring.view.Shutdown();
    if (closed) closed(wiring.wizard);
    return code;
}

}  // namespace

int RunWizardWindow(int& argc, char** argv, const Config& config, UpdateSubsystems& subsystems,
                    const Clock& clock, int lgIndex, WindowOptions options, WindowRunHooks hooks,
                    std::function<void(WindowWiring&)> opened) {
    const auto owned = PrepareApplication(argc, argv);
    // Copied before the hooks are moved into the wiring.
    auto closed = hooks.closed;
    WindowWiring wiring(config, subsystems, clock, options, lgIndex, std::move(hooks));
    return RunUntilClosed(wiring, closed, opened);
}

int RunWizardWindow(int& argc, char** argv, const AttachWizard& attach,
                    const std::function<void(int)>& pickSpeaker, int lgIndex, WindowOptions options,
                    WindowRunHooks hooks, std::function<void(WindowWiring&)> opened) {
    const auto owned = PrepareApplication(argc, argv);
    auto closed = hooks.closed;
    // The attach callback runs inside this constructor, so the wizard is in place before Open
    // shows the window.
    WindowWiring wiring(attach, pickSpeaker, options, lgIndex, std::move(hooks));
    return RunUntilClosed(wiring, closed, opened);
}

}  // namespace tarn
