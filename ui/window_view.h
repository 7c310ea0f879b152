#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/main_window.h"
#include "wizard/wizard_view.h"

namespace tarn {

// The wizard view of the window. Calls may come from any thread; each reaches the widgets as a
// queued call on the GUI thread, so they keep their order. An alert raised off the GUI thread
// waits on a promise that the GUI thread fulfils when the dialog is answered; Shutdown answers
// every waiting alert (with the left-hand answer, which has no follow-up where the kind has no
// such button) and drops later calls.
class WindowView : public WizardView {
  public:
    explicit WindowView(MainWindow& window);
    ~WindowView() override;

    void ShowPage(const PageContent& page) override;
    void SetBar(int perMille) override;
    void SetPercentText(const std::string& text) override;
    void SetBarVisible(bool visible) override;
    void SetPercentVisible(bool visible) override;
    void ShowStepStrip(int index) override;
    void ShowStatusList(const StatusListModel& list) override;
    void ShowVersionTable(const VersionTableModel& table) override;
    void ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) override;
    void SetSweepCounter(const std::string& text) override;
    void FocusRegionPicker() override;
    void OpenRegionList() override;
    void EnlargeRegionPicker() override;
    AlertReply AskAlert(const AlertRequest& alert) override;
    void OpenUrl(const std::string& url) override;
    void Close() override;
    // In a notice box beside the window (ShowNoticeBox).
    void ShowNotice(const ToolNotice& notice) override;
    void WithdrawNotice(const std::string& id) override;

    void Shutdown();
    // Where the run's report goes when the tool closes, for the details of a failure.
    void SetReportFolder(std::string folder);
    // The dialog on screen, if any (GUI thread).
    AlertDlg* openAlert() const { return openAlert_; }

  private:
    struct Waiter {
        std::promise<AlertReply> promise;
        bool done = false;  // under the view's mutex
    };
    void Post(std::function<void(MainWindow&)> change);
    void Fulfil(const std::shared_ptr<Waiter>& waiter, const AlertReply& reply);
    AlertDetails TakeDetails();

    QPointer<MainWindow> window_;
    std::mutex mutex_;
    bool closed_ = false;
    std::vector<std::shared_ptr<Waiter>> waiters_;
    std::uint64_t errorMark_;  // the log's errors up to here were shown under an alert
    std::string reportFolder_;
    AlertDlg* openAlert_ = nullptr;
    // Context of the connections that reach back into the view: they end with it.
    QObject context_;
};

}  // namespace tarn
