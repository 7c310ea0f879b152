#include "app/unattended.h"

namespace tarn {

void PressForUser(Wizard& wizard, int page) {
    if (page >= 0 && page <= 5) {
        wizard.OnNext();
    } else if (page == 8) {
        if ((wizard.updateMask.load() & 0x1F) != 0)
            wizard.OnUpdate();
        else
            wizard.OnNext();  // "Finish"
    } else if (page == 15) {
        wizard.OnNext();  // "Finish"
    }
}

void WatchedView::ShowPage(const PageContent& page) {
    if (page.page == 15) completed_.store(true);
    pageShows_.fetch_add(1);
    shown_.ShowPage(page);
}

AlertReply WatchedView::AskAlert(const AlertRequest& alert) {
    if (alert.code) lastAlertCode_.store(alert.code);
    if (!answerYes_) return shown_.AskAlert(alert);
    AlertReply reply;
    if (alert.okLabel.rfind("Restart", 0) == 0) {
        // The run ends here, and the report keeps this alert as the reason of the close.
        endRequested_.store(true);
        reply.closed = true;
    }
    return reply;
}

}  // namespace tarn
