#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/wizard_page_print.h"
#include "wizard/wizard_view.h"

namespace tarn::testing {

// The front end of the wizard's tests: records everything the wizard shows and answers alerts
// from a script. Safe to call from the supervisor, the window thread and the test at once;
// every record is read as a copy.
//
// Alerts are answered from the queue of their kind, then from the queue of any kind, and with
// the right-hand button when both are empty. HoldAlerts keeps the next ones open until
// ReleaseAlerts. The hooks run on the caller's thread, outside the view's lock, at the moment
// the wizard is inside the call: a test uses them to make another thread's event land exactly
// there.
class RecordingView : public WizardView {
    // Runs `read` under the view's lock (defined first: the records below deduce their type
    // from it).
    template <typename F>
    auto Read(F read) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return read();
    }

  public:
    struct Alert {
        AlertRequest request;
        int page;  // the last page shown when it was raised, -1 before any
    };

    // --- WizardView
    void ShowPage(const PageContent& page) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_.push_back(page);
        changed_.notify_all();
    }
    void SetBar(int perMille) override {
        std::lock_guard<std::mutex> lock(mutex_);
        bar_ = perMille;
    }
    void SetPercentText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        percents_.push_back(text);
    }
    void SetBarVisible(bool visible) override {
        std::lock_guard<std::mutex> lock(mutex_);
        barVisible_ = visible;
    }
    void SetPercentVisible(bool visible) override {
        std::lock_guard<std::mutex> lock(mutex_);
        percentVisible_ = visible;
    }
    void ShowStepStrip(int) override {}
    void ShowStatusList(const StatusListModel& list) override {
        std::function<void(const StatusListModel&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lists_.push_back(list);
            hook = onStatusList_;
        }
        if (hook) hook(list);
    }
    void ShowVersionTable(const VersionTableModel& table) override {
        std::lock_guard<std::mutex> lock(mutex_);
        tables_.push_back(table);
    }
    void ShowSpeakerTitle(const std::string& title, const std::string&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        title_ = title;
    }
    void SetSweepCounter(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sweepTexts_.push_back(text);
    }
    void FocusRegionPicker() override { Note("FocusRegionPicker"); }
    void OpenRegionList() override { Note("OpenRegionList"); }
    void EnlargeRegionPicker() override { Note("EnlargeRegionPicker"); }
    void OpenUrl(const std::string& url) override { Note("OpenUrl " + url); }

    AlertReply AskAlert(const AlertRequest& alert) override {
        AlertReply reply;
        std::function<void(const AlertRequest&)> hook;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            alerts_.push_back({alert, pages_.empty() ? -1 : PageNumber(pages_.back().page)});
            alertWaiting_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !holdAlerts_; });
            alertWaiting_ = false;
            auto& mine = answers_[alert.kind];
            if (!mine.empty()) {
                reply = mine.front();
                mine.pop_front();
            } else if (!anyKind_.empty()) {
                reply = anyKind_.front();
                anyKind_.pop_front();
            }
            hook = onAlert_;
        }
        if (hook) hook(alert);
        return reply;
    }

    void ShowNotice(const ToolNotice& notice) override {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(notice);
        changed_.notify_all();
    }

    void WithdrawNotice(const std::string& id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        withdrawn_.push_back(id);
        changed_.notify_all();
    }

    void Close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    // --- the script
    // The answer to the next alert of `kind`.
    void Answer(AlertKind kind, AlertReply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[kind].push_back(reply);
    }
    // The answer to the next alert of any kind (after those queued for its kind).
    void AnswerNext(AlertReply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        anyKind_.push_back(reply);
    }
    void HoldAlerts() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAlerts_ = true;
    }
    void ReleaseAlerts() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAlerts_ = false;
        changed_.notify_all();
    }
    void OnStatusList(std::function<void(const StatusListModel&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        onStatusList_ = std::move(hook);
    }
    // Runs once the answer is chosen, before the wizard carries out the alert's follow-up.
    void OnAlert(std::function<void(const AlertRequest&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        onAlert_ = std::move(hook);
    }

    // --- the records
    bool Closed() const {
        return Read([this] { return closed_; });
    }
    bool AlertWaiting() const {
        return Read([this] { return alertWaiting_; });
    }
    std::vector<PageContent> Pages() const {
        return Read([this] { return pages_; });
    }
    std::size_t PageCount() const {
        return Read([this] { return pages_.size(); });
    }
    std::vector<int> PageNumbers() const {
        return Read([this] {
            std::vector<int> numbers;
            for (const PageContent& page : pages_) numbers.push_back(PageNumber(page.page));
            return numbers;
        });
    }
    std::vector<Alert> Alerts() const {
        return Read([this] { return alerts_; });
    }
    std::size_t AlertCount() const {
        return Read([this] { return alerts_.size(); });
    }
    std::vector<std::string> Percents() const {
        return Read([this] { return percents_; });
    }
    std::string LastPercent() const {
        return Read([this] { return percents_.empty() ? std::string() : percents_.back(); });
    }
    int Bar() const {
        return Read([this] { return bar_; });
    }
    bool BarVisible() const {
        return Read([this] { return barVisible_; });
    }
    bool PercentVisible() const {
        return Read([this] { return percentVisible_; });
    }
    std::vector<StatusListModel> StatusLists() const {
        return Read([this] { return lists_; });
    }
    StatusListModel LastStatusList() const {
        return Read([this] { return lists_.empty() ? StatusListModel{} : lists_.back(); });
    }
    VersionTableModel LastVersionTable() const {
        return Read([this] { return tables_.empty() ? VersionTableModel{} : tables_.back(); });
    }
    std::vector<std::string> SweepTexts() const {
        return Read([this] { return sweepTexts_; });
    }
    // FocusRegionPicker, OpenRegionList, EnlargeRegionPicker and "OpenUrl <url>", in order.
    std::vector<std::string> Notes() const {
        return Read([this] { return notes_; });
    }
    int NoteCount(const std::string& note) const {
        return Read([&] {
            int n = 0;
            for (const std::string& seen : notes_) n += seen == note;
            return n;
        });
    }
    std::string Title() const {
        return Read([this] { return title_; });
    }
    std::vector<ToolNotice> Notices() const {
        return Read([this] { return notices_; });
    }
    // The ids of the notices taken down, in order.
    std::vector<std::string> WithdrawnNotices() const {
        return Read([this] { return withdrawn_; });
    }

    // Waits (real time) until `done` holds; checked at every change and every 20 ms, since
    // some conditions read the wizard's state rather than the view's.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        }
        return true;
    }

  private:
    void Note(const std::string& note) {
        std::lock_guard<std::mutex> lock(mutex_);
        notes_.push_back(note);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PageContent> pages_;
    std::vector<Alert> alerts_;
    std::vector<std::string> percents_;
    std::vector<StatusListModel> lists_;
    std::vector<VersionTableModel> tables_;
    std::vector<std::string> sweepTexts_;
    std::vector<std::string> notes_;
    std::vector<ToolNotice> notices_;
    std::vector<std::string> withdrawn_;
    std::string title_;
    int bar_ = 0;
    bool barVisible_ = true;
    bool percentVisible_ = true;
    bool closed_ = false;
    bool alertWaiting_ = false;
    bool holdAlerts_ = false;
    std::map<AlertKind, std::deque<AlertReply>> answers_;
    std::deque<AlertReply> anyKind_;
    std::function<void(const StatusListModel&)> onStatusList_;
    std::function<void(const AlertRequest&)> onAlert_;
};

}  // namespace tarn::testing
