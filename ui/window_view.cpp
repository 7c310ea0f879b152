/*
 * Passes the wizard's calls on to the main window as queued changes, so that they may come from
 * another thread and still run in the window's. Most calls copy their arguments, post and return
 * at once. AskAlert is the one that waits for an answer: in a modal loop on the window's thread,
 * or blocked on a future on any other. Shutdown stops further posts and releases blocked callers
 * with a cancelled reply. The mutex guards the closed flag, the waiters and the report folder.
 */
#include "ui/window_view.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include "common/log.h"
#include "ui/notice_box.h"

namespace tarn {

// The reasons under its alerts are what went wrong while this window ran.
WindowView::WindowView(MainWindow& window) : window_(&window), errorMark_(log::ErrorCount()) {}

WindowView::~WindowView() {
    Shutdown();
}

void WindowView::Post(std::function<void(MainWindow&)> change) {
    // Posting under the lock: Shutdown cannot slip between the check and the post.
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || !window_) return;
    MainWindow* window = window_.data();
    // Queued even when called on the window's own thread, so changes run in the order they were
    // posted. Qt discards those still pending when the window is destroyed, so the plain pointer
    // is not used after that.
    QMetaObject::invokeMethod(
        window, [window, change = std::move(change)] { change(*window); }, Qt::QueuedConnection);
}

// The page is captured by value, since the caller's object may be gone when the change runs.
void WindowView::ShowPage(const PageContent& page) {
    Post([page](MainWindow& w) { w.ApplyPage(page); });
}

void WindowView::SetBar(int perMille) {
    Post([perMille](MainWindow& w) { w.SetBar(perMille); });
}

void WindowView::SetPercentText(const std::string& text) {
    Post([text](MainWindow& w) { w.SetPercentText(text); });
}

void WindowView::SetBarVisible(bool visible) {
    Post([visible](MainWindow& w) { w.SetBarVisible(visible); });
}

void WindowView::SetPercentVisible(bool visible) {
    Post([visible](MainWindow& w) { w.SetPercentVisible(visible); });
}

void WindowView::ShowStepStrip(int index) {
    Post([index](MainWindow& w) { w.ShowStepStrip(index); });
}

void WindowView::ShowStatusList(const StatusListModel& list) {
    Post([list](MainWindow& w) { w.ShowStatusList(list); });
}

void WindowView::ShowVersionTable(const VersionTableModel& table) {
    Post([table](MainWindow& w) { w.ShowVersionTable(table); });
}

void WindowView::ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) {
    Post([title, namesColumn](MainWindow& w) { w.ShowSpeakerTitle(title, namesColumn); });
}

void WindowView::SetSweepCounter(const std::string& text) {
    Post([text](MainWindow& w) { w.SetSweepCounter(text); });
}

void WindowView::FocusRegionPicker() {
    Post([](MainWindow& w) { w.FocusRegionPicker(); });
}

void WindowView::OpenRegionList() {
    Post([](MainWindow& w) { w.OpenRegionList(); });
}

void WindowView::EnlargeRegionPicker() {
    Post([](MainWindow& w) { w.EnlargeRegionPicker(); });
}

void WindowView::OpenUrl(const std::string& url) {
    Post([url](MainWindow& w) {
        // The handler is looked up when the change runs; with none set, the request does nothing.
        if (w.handlers.openUrl) w.handlers.openUrl(url);
    });
}

void WindowView::ShowNotice(const ToolNotice& notice) {
    Post([text = notice.text, id = notice.id](MainWindow& w) { ShowNoticeBox(&w, text, id); });
}

// Goes through the same queue as ShowNotice, so a withdrawal posted after its notice also runs
// after it.
void WindowView::WithdrawNotice(const std::string& id) {
    Post([id](MainWindow& w) { CloseNoticeBoxes(&w, id); });
}

void WindowView::Close() {
    Post([](MainWindow& w) { w.CloseForWizard(); });
}

// The first answer wins. A dialog's end, its destruction and Shutdown can all reach the same
// waiter, and setting a promise twice throws. Takes the mutex itself, so it must not be called
// with the lock held.
void WindowView::Fulfil(const std::shared_ptr<Waiter>& waiter, const AlertReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiter->done) return;
    waiter->done = true;
    waiter->promise.set_value(reply);
}

void WindowView::SetReportFolder(std::string folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    reportFolder_ = std::move(folder);
}

AlertDetails WindowView::TakeDetails() {
    // The reasons: what went wrong since the alert before, as the log has it.
    std::lock_guard<std::mutex> lock(mutex_);
    AlertDetails details;
    details.reasons = log::TakeErrors(errorMark_);
    details.logFile = log::FilePath();
    details.reportFolder = reportFolder_;
    return details;
}

AlertReply WindowView::AskAlert(const AlertRequest& alert) {
    const AlertReply released{AlertAnswer::Cancel, std::nullopt, true};  // closed: no follow-up
    AlertDetails details = TakeDetails();
    if (window_ && QThread::currentThread() == window_->thread()) {
        // The region warning comes from the window's own handler: a modal run in place, after
        // the changes queued before it.
        QCoreApplication::sendPostedEvents(window_.data(), QEvent::MetaCall);
        {
            // The changes just delivered, or another thread, may have closed the view. The lock
            // ends before exec, whose event loop can run code that needs it.
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_) return released;
        }
        auto dialog = window_->MakeAlert(alert, std::move(details));
        openAlert_ = dialog.get();
        dialog->exec();
        openAlert_ = nullptr;
        return dialog->Reply();
    }

    auto waiter = std::make_shared<Waiter>();
    std::future<AlertReply> answer = waiter->promise.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || !window_) return released;
        waiters_.push_back(waiter);
        // Posted under the lock together with registering the waiter: Shutdown either comes first
        // and the call returns above, or finds the waiter in the list.
        QMetaObject::invokeMethod(
            &context_,
            [this, waiter, alert, released, details = std::move(details)] {
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    if (closed_) return;  // Shutdown answered the waiter
                }
                if (!window_) {
                    Fulfil(waiter, released);
                    return;
                }
                // The dialog outlives this lambda, so the smart pointer gives it up and Qt deletes
                // it on close.
                AlertDlg* dialog = window_->MakeAlert(alert, details).release();
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                openAlert_ = dialog;
                QObject::connect(dialog, &QDialog::finished, &context_, [this, dialog, waiter] {
                    if (openAlert_ == dialog) openAlert_ = nullptr;
                    Fulfil(waiter, dialog->Reply());
                });
                // Covers a dialog destroyed without finishing, which would leave the caller
                // blocked for good. After a normal finish the waiter is already done and this
                // changes nothing. Reply is not called here because the dialog's own part is
                // already gone.
                QObject::connect(dialog, &QObject::destroyed, &context_,
                                 [this, dialog, waiter, released] {
                                     if (openAlert_ == dialog) openAlert_ = nullptr;
                                     Fulfil(waiter, released);
                                 });
                // Returns at once, unlike exec, and the answer comes through the signals above.
                dialog->open();
            },
            Qt::QueuedConnection);
    }
    // Waits without the lock, which Fulfil needs to deliver the answer.
    const AlertReply reply = answer.get();
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(waiters_, waiter);
    return reply;
}

void WindowView::Shutdown() {
    std::vector<std::shared_ptr<Waiter>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Copied so that the lock is free again when Fulfil takes it for each waiter. On a
        // repeated call, waiters already answered are passed over.
        waiting = waiters_;
    }
    for (const auto& waiter : waiting) Fulfil(waiter, AlertReply{AlertAnswer::Cancel, {}, true});
}

}  // namespace tarn
