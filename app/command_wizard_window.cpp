// The default command in its window: the session's wizard drawn by the Qt window.
#include "app/command_wizard_window.h"

#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "app/unattended.h"
#include "app/wizard_exit.h"
#include "common/log.h"
#include "ui/design_canvas.h"
#include "ui/failure_details.h"
#include "ui/logout_guard.h"
#include "ui/notice_box.h"
#include "ui/window_wiring.h"
#include "wizard/single_instance.h"
#include "wizard/window_texts.h"

namespace tarn {

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

namespace {
// The program's arguments as Qt takes them; they must outlive the QApplication.
struct QtArguments {
    char name[12] = "tarn-update";
    int argc = 1;
    char* argv[2] = {name, nullptr};
};
}  // namespace

void ShowSecondInstanceNotice(bool yes) {
    QtArguments arguments;
    QApplication application(arguments.argc, arguments.argv);
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kMainWindowTitle),
                    QString::fromUtf8(kSecondInstanceMessage), QMessageBox::Ok);
    if (yes) QTimer::singleShot(0, &box, &QMessageBox::accept);
    box.exec();
}

int RunWizardInWindow(const RunContext& context, SessionSetup setup, bool yes, int signalFd,
                      std::function<bool(WizardPage)> stopWanted) {
    QtArguments arguments;
    // Made first: the layout follows the screen, and the session must know it before it opens.
    QApplication application(arguments.argc, arguments.argv);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setup.largeLayout = IsLargeScreen(screen->geometry().width());

    WizardSession session(setup);
    // Where no portal holds the session off (X11), a logout during the update is refused here.
    RefuseLogoutWhile(application, [&session] { return session.UpdateLockWanted(); });
    if (!session.UsbStarted())
        context.err << "tarn-update: the HID transport could not be set up; no speaker will be "
                       "found on USB\n";
    std::unique_ptr<WatchedView> watched;
    const AttachWizard attach = [&](WizardView& view) -> Wizard& {
        watched = std::make_unique<WatchedView>(view, yes);
        session.Open(*watched);
        return session.wizard();
    };
    const auto pickSpeaker = [&session](int index) {
        session.subsystems().SetSelectedSpeaker(index);
    };

    int status = kExitWizardClosed;
    QPointer<QWidget> mainWindow;
    QRect lastPlace;  // where the window stood when it closed
    WindowRunHooks hooks;
    // On the GUI thread once the window closed and waiting alerts were released.
    hooks.closed = [&](Wizard& wizard) {
        status = ExitStatusOfRun(watched->Completed(), watched->LastAlertCode(),
                                 wizard.currentPage(), wizard.updateMask.load());
        if (mainWindow) lastPlace = mainWindow->frameGeometry();
        session.Close();
    };

    // Signals wake the GUI through their descriptor; only --yes presses the page buttons on a
    // timer, as the terminal does in its loop, so an attended window idles without waking.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    QTimer pressTimer;
    const auto opened = [&](WindowWiring& shown) {
        mainWindow = &shown.window;
        shown.view.SetReportFolder(session.ReportFolder());
        if (signalFd >= 0) {
            signalNotifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
            QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &shown.window,
                             [&, signalFd] {
                                 char drained[64];
                                 while (::read(signalFd, drained, sizeof drained) > 0) {
                                 }
                                 if (stopWanted(shown.wizard.currentPage())) {
                                     signalNotifier->setEnabled(false);
                                     shown.wizard.OnClose();
                                 }
                             });
        }
        if (!yes) return;
        QObject::connect(&pressTimer, &QTimer::timeout, &shown.window, [&, seen = 0]() mutable {
            Wizard& wizard = shown.wizard;
            if (watched->EndRequested()) {
                pressTimer.stop();
                wizard.OnClose();
                return;
            }
            // Nobody reads the notices of an unattended run: they close as they come.
            CloseNoticeBoxes(&shown.window);
            // Alerts are modal: the page buttons wait until the alert and its follow-up are done.
            if (wizard.alertsInProgress.load() > 0) return;
            const int shows = watched->PageShows();
            if (shows == seen) return;
            seen = shows;
            PressForUser(wizard, wizard.currentPage());
        });
        pressTimer.start(20);
    };
    RunWizardWindow(arguments.argc, arguments.argv, attach, pickSpeaker, session.lgIndex(),
                    WindowOptions{}, std::move(hooks), opened);
    TellWhereTheReportIs(context.out, context.err, session.report());
    // Started from the menu, nobody reads standard output: a run that a failure ended says in a
    // window where its report and its log are. An unattended run only prints them.
    if (const auto code = FailureThatEndedTheRun(status, watched->LastAlertCode()); code && !yes)
        ShowRunEnd({*code, session.report(), log::FilePath()}, lastPlace, setup.largeLayout);
    return status;
}

}  // namespace tarn
