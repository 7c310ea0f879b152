/*
 * Drives the wizard window through its pages and alerts on preview subsystems and takes pictures
 * of it. PumpUntil and Settle run the event loop by hand between the steps; ShowPreviewPage and
 * RaisePreviewAlert rely on them to bring the window up to date before a picture is taken.
 * ForEachScreenshot joins the parts into one sweep per layout, and WriteScreenshots stores what
 * the sweep hands it. As it all works on widgets, it belongs on the GUI thread with a QApplication
 * in place.
 */
#include "ui/preview/preview_driver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <thread>

#include "common/log.h"
#include "ui/notice_box.h"
#include "ui/preview/preview_subsystems.h"

namespace tarn {

// `done` is asked before the clock, so a condition that already holds succeeds even with a timeout
// of 0. A condition that never holds turns the call into a plain wait during which the window
// stays alive.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void Settle() {
    // Handling one event may post another, so a single round could leave the window half changed;
    // three rounds let such follow-ups through.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void ShowPreviewPage(WindowWiring& session, WizardPage page, int mask) {
    // The mask is stored before the title and the page change, so that whatever they read of it is
    // already the new value.
    session.wizard.updateMask.store(mask);
    // The real flow writes the speaker's name into the title and the names column once the
    // update is evaluated, before the version page.
    if (page >= WizardPage::VersionCompare && page <= WizardPage::UpgradeOver)
        session.wizard.UpdateSpeakerTitle();
    session.wizard.GoToPage(page);
    Settle();
}

bool RaisePreviewAlert(WindowWiring& session, AlertKind kind,
                       const std::function<void(AlertDlg&)>& inspect, int answer) {
    const BulletStyle bullets = UnFindSpeakerBullets(session.wizard.currentPage());
    std::atomic<bool> finished{false};
    // The alert is raised from a second thread so that this one stays free to run the event loop
    // the dialog needs. The lambda holds references to locals here, so the thread must be joined
    // before the function returns.
    std::thread raiser([&] {
        session.wizard.RaiseAlert(kind, bullets);
        finished.store(true);
    });
    const bool shown = PumpUntil([&] { return session.view.openAlert() != nullptr; });
    if (shown) {
        Settle();
        if (inspect) inspect(*session.view.openAlert());
        session.view.openAlert()->done(answer);
    }
    PumpUntil([&] { return finished.load(); }, 10000);
    // join() runs no events, so a raiser still waiting on the window would never end. After ten
    // seconds without a return the view is shut down first.
    if (!finished.load()) session.view.Shutdown();
    raiser.join();
    Settle();
    return shown;
}

QPixmap GrabWindow(WindowWiring& session) {
    QPixmap shot = session.window.grab();
    QPainter painter(&shot);
    if (AlertDlg* alert = session.view.openAlert()) {
        // grab() draws a widget and its children only, and a dialog is a window of its own, so it
        // is painted in at its offset: an alert at (700, 400) over a window at (500, 300) lands at
        // (200, 100). The later ones cover the earlier, as on the screen.
        painter.drawPixmap(alert->pos() - session.window.pos(), alert->grab());
        if (QWidget* details = alert->openDetails())
            painter.drawPixmap(details->pos() - session.window.pos(), details->grab());
    }
    // An open drop-down list stands over both.
    if (QWidget* popup = QApplication::activePopupWidget())
        painter.drawPixmap(popup->pos() - session.window.pos(), popup->grab());
    return shot;
}

void ForEachScreenshot(const std::function<void(const QString&, const QPixmap&)>& take,
                       bool still) {
    auto save = [&](const QPixmap& shot, const QString& name) { take(name, shot); };
    using P = WizardPage;
    struct Step {
        WizardPage page;
        int mask;
        const char* name;
    };
    const Step steps[] = {
        {P::Guide0, 0, "page00"},
        {P::Guide1, 0, "page01"},
        {P::Guide2, 0, "page02"},
        {P::Guide3, 0, "page03"},
        {P::Guide4, 0, "page04"},
        {P::Guide5, 0, "page05"},
        {P::Guide6, 0, "page06"},
        {P::ReadJson, 0, "page07"},
        {P::VersionCompare, kSpeakersAndWifiEu, "page08-updates"},
        {P::VersionCompare, 0, "page08-uptodate"},
        {P::Download, kSpeakersAndWifiEu, "page09"},
        {P::WifiUpgrade, kSpeakersAndWifiEu, "page10"},
        {P::WifiReboot, kSpeakersAndWifiEu, "page11"},
        {P::MasterUpgrade, kSpeakersAndWifiEu, "page12"},
        {P::LeftUpgrade, kSpeakersAndWifiEu, "page13"},
        {P::UpgradeComplete, kSpeakersAndWifiEu, "page14"},
        {P::UpgradeOver, kSpeakersAndWifiEu, "page15"},
        {P::IpSearch, kSpeakersAndWifiEu, "page20"},
        {P::WifiReboot, kSpeakersAndWifiEu, "page11-after-sweep"},
        {P::Download, kUpdateSpeakers, "page09-speakers"},
        {P::WifiUpgrade, kUpdateSpeakers, "page10-speakers"},
        {P::MasterUpgrade, kUpdateSpeakers, "page12-speakers"},
        {P::LeftUpgrade, kUpdateSpeakers, "page13-speakers"},
        {P::UpgradeComplete, kUpdateSpeakers, "page14-speakers"},
        {P::Download, kUpdateWifiUs, "page09-wifi"},
        {P::WifiUpgrade, kUpdateWifiUs, "page10-wifi"},
        {P::WifiReboot, kUpdateWifiUs, "page11-wifi"},
        {P::MasterUpgrade, kUpdateWifiUs, "page12-wifi"},
        {P::UpgradeComplete, kUpdateWifiUs, "page14-wifi"},
        {P::UpgradeOver, kUpdateSpeakers, "page15-speakers"},
    };
    for (const bool large : {false, true}) {
        const QString layout = large ? QStringLiteral("large") : QStringLiteral("normal");
        // Each layout gets a fresh session. The session is declared after the config and
        // subsystems it is given, and so is destroyed before them.
        Config config;
        PreviewSubsystems subsystems;
        WindowOptions options;
        options.screenWidth = large ? 2560 : 1920;
        options.screenHeight = large ? 1440 : 1080;
        WindowRunHooks hooks;
        hooks.openUrl = [](const std::string&) {};  // screenshots open no pages
        WindowWiring session(config, subsystems, Clock::Real(), options, 0, hooks);
        session.Open();
        Settle();
        if (still) session.window.searchAnimation->Stop();
        for (const Step& step : steps) {
            ShowPreviewPage(session, step.page, step.mask);
            // The condition is never true, so this always waits the full 30 ms.
            PumpUntil([] { return false; }, 30);
            // Rewound after the page change and the wait, right before the picture, so that
            // neither can leave the bar on a later frame.
            if (still) session.window.searchAnimation->Rewind();
            save(GrabWindow(session), layout + QLatin1Char('-') + QString::fromLatin1(step.name));
        }
        // A notice stands in the footer band, clear of the page.
        for (const P page : {P::Download, P::WifiUpgrade, P::WifiReboot, P::MasterUpgrade})
            ShowPreviewPage(session, page, kSpeakersAndWifiEu);  // in the update's own order
        ShowNoticeBox(&session.window,
                      "The computer may go to sleep or shut down during the update. Keep it awake "
                      "and running until the update is complete.",
                      "preview");
        // ShowNoticeBox only queues its work; the strip comes into being while this wait runs the
        // event loop.
        PumpUntil([] { return false; }, 50);
        save(GrabWindow(session), layout + QStringLiteral("-page12-notice"));
        CloseNoticeBoxes(&session.window);
        PumpUntil([] { return false; }, 50);
        ShowPreviewPage(session, P::VersionCompare, kSpeakersAndWifiEu);
        session.view.SetReportFolder("/home/owner/.local/state/tarn-update");
        for (AlertKind kind : kAllAlertKinds) {
            const int number = static_cast<int>(kind);
            // A made-up reason, as the update would log it, for the details of alert 8.
            if (kind == AlertKind::UpdateUnsuccessful)
                log::Failure("104", "the slave speaker did not start again after its DSP image");
            // Two kinds are answered with the right-hand button, the others with the left-hand
            // one.
            const int answer =
                kind == AlertKind::SpeakerChoice || kind == AlertKind::RegionConflict ? 1 : 2;
            RaisePreviewAlert(
                session, kind,
                [&](AlertDlg& alert) {
                    // The number is padded to two digits, so kind 5 in the large layout gives
                    // "large-alert05".
                    const QString name =
                        layout + QStringLiteral("-alert%1").arg(number, 2, 10, QLatin1Char('0'));
                    save(GrabWindow(session), name);
                    if (kind == AlertKind::UpdateUnsuccessful && alert.detailsLink) {
                        alert.detailsLink->click();
                        Settle();
                        save(GrabWindow(session), name + QStringLiteral("-details"));
                    }
                    if (kind != AlertKind::SpeakerChoice) return;
                    // The open list is a popup window, which GrabWindow adds only while it is up;
                    // it is hidden again before the alert is answered.
                    alert.list->showPopup();
                    Settle();
                    save(GrabWindow(session), name + QStringLiteral("-open"));
                    alert.list->hidePopup();
                },
                answer);
            // The answer may have moved the wizard on, so the next alert starts from the version
            // page again.
            ShowPreviewPage(session, P::VersionCompare, kSpeakersAndWifiEu);
        }
        // Where the report and the log are, once a failure ended the run and the window closed.
        const RunEndFacts runEnd{
            104,
            {true, "/home/owner/.local/state/tarn-update/20270105-101500.json", ""},
            "/home/owner/.local/state/tarn-update/tarn-update.log"};
        FailureDetails end(nullptr, RunEndContent(runEnd), session.window.frameGeometry(), large);
        // `end` lives on the stack, so Qt must not delete it when it closes.
        end.setAttribute(Qt::WA_DeleteOnClose, false);
        end.show();
        Settle();
        save(end.grab(), layout + QStringLiteral("-run-end"));
    }
}

int WriteScreenshots(const std::string& folder) {
    QDir().mkpath(QString::fromStdString(folder));
    int written = 0;
    ForEachScreenshot([&](const QString& name, const QPixmap& shot) {
        // Only pictures that were really saved count, so a folder that cannot be made shows up as
        // a result of 0.
        if (shot.save(QString::fromStdString(folder) + QLatin1Char('/') + name +
                      QStringLiteral(".png")))
            ++written;
    });
    return written;
}

}  // namespace tarn
