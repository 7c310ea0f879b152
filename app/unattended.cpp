/*
 * Stands in for the user during an unattended run: it picks the button for a page, settles alerts
 * by their kind, and keeps in atomics what the exit status is later worked out from.
 */
#include "app/unattended.h"

#include "catalogue/update_mask.h"

namespace tarn {

void PressForUser(Wizard& wizard, WizardPage page) {
    if (page >= WizardPage::Guide0 && page <= WizardPage::Guide5) {
        wizard.OnNext();
    } else if (page == WizardPage::VersionCompare) {
        if (HasUpdates(wizard.updateMask.load()))
            wizard.OnUpdate();
        else
            wizard.OnNext();  // "Finish"
    } else if (page == WizardPage::UpgradeOver) {
        wizard.OnNext();  // "Finish"
    }
}

void WatchedView::ShowPage(const PageContent& page) {
    // Set before the count rises, so a thread that sees the new count also sees the completion.
    if (page.page == WizardPage::UpgradeOver) completed_.store(true);
    pageShows_.fetch_add(1);
    shown_.ShowPage(page);
}

AlertReply AnswerForUser(const AlertRequest& alert) {
    AlertReply reply;
    reply.closed = AlertInfoOf(alert.kind).okStartsOver;
    return reply;
}

AlertReply WatchedView::AskAlert(const AlertRequest& alert) {
    // A code of 0 leaves the earlier one standing.
    if (alert.code) lastAlertCode_.store(alert.code);
    if (!answerYes_) return shown_.AskAlert(alert);
    const AlertReply reply = AnswerForUser(alert);
    if (reply.closed) endRequested_.store(true);
    return reply;
}

}  // namespace tarn
