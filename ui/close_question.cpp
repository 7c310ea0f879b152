#include "ui/close_question.h"

#include "common/log.h"
#include "ui/main_window.h"

namespace tarn {
namespace {

constexpr int kGoOn = 1;   // the right-hand button
constexpr int kClose = 2;  // the left-hand button

}  // namespace

AlertRequest CloseDuringUpdateRequest() {
    AlertRequest request;
    // Drawn as the region question is: a short alert with a heading and two buttons.
    request.kind = AlertKind::RegionConflict;
    request.family = AlertFamily::Short;
    request.text =
        "The update is running\nClosing now may leave the speaker\nunusable. Close anyway?";
    request.okLabel = "Go on";
    request.cancelLabel = "Close";
    return request;
}

CloseQuestion::CloseQuestion(MainWindow& window, std::function<void()> confirmed)
    : window_(window), confirmed_(std::move(confirmed)) {}

bool CloseQuestion::Holds(bool wizardCloses, std::optional<WizardPage> shown) {
    if (wizardCloses || !shown || !UpdateRunning(*shown)) return false;
    Ask(*shown);
    return true;
}

void CloseQuestion::Ask(WizardPage page) {
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    log::Info("a close of the window was asked for on page {}: the user is asked first",
              PageNumber(page));
    AlertDlg* dialog = window_.MakeAlert(CloseDuringUpdateRequest()).release();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    QObject::connect(dialog, &QDialog::finished, &window_, [this](int result) {
        if (result != kClose) {
            log::Info("the update goes on");
            return;
        }
        log::Info("the user confirmed the close during the update");
        if (confirmed_) confirmed_();
    });
    dialog->open();
    // The safe answer has the focus and shows it from the start, so Space or a stray key press
    // keeps the update going.
    dialog->ok->ShowFocusAlways();
    dialog->ok->setFocus(Qt::OtherFocusReason);
}

void CloseQuestion::PageShown(WizardPage page) {
    if (dialog_ && !UpdateRunning(page)) dialog_->done(kGoOn);
}

}  // namespace tarn
