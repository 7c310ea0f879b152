#pragma once

#include <atomic>
#include <string>

#include "wizard/navigation.h"
#include "wizard/wizard_view.h"

namespace tarn {

// --yes: the button a user who agrees to everything presses on the page shown.
void PressForUser(Wizard& wizard, int page);

// A view in front of another that notes what the exit status needs (pages shown, page 15,
// the last alert's code) and, with `answerYes`, answers every alert with its right-hand button
// itself instead of asking the view behind it. Everything else is passed on unchanged.
class WatchedView : public WizardView {
  public:
    WatchedView(WizardView& shown, bool answerYes) : shown_(shown), answerYes_(answerYes) {}

    void ShowPage(const PageContent& page) override;
    void SetBar(int perMille) override { shown_.SetBar(perMille); }
    void SetPercentText(const std::string& text) override { shown_.SetPercentText(text); }
    void SetBarVisible(bool visible) override { shown_.SetBarVisible(visible); }
    void SetPercentVisible(bool visible) override { shown_.SetPercentVisible(visible); }
    void ShowStepStrip(int index) override { shown_.ShowStepStrip(index); }
    void ShowStatusList(const StatusListModel& list) override { shown_.ShowStatusList(list); }
    void ShowVersionTable(const VersionTableModel& table) override {
        shown_.ShowVersionTable(table);
    }
    void ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) override {
        shown_.ShowSpeakerTitle(title, namesColumn);
    }
    void SetSweepCounter(const std::string& text) override { shown_.SetSweepCounter(text); }
    void FocusRegionPicker() override { shown_.FocusRegionPicker(); }
    void OpenRegionList() override { shown_.OpenRegionList(); }
    void EnlargeRegionPicker() override { shown_.EnlargeRegionPicker(); }
    AlertReply AskAlert(const AlertRequest& alert) override;
    void OpenUrl(const std::string& url) override { shown_.OpenUrl(url); }
    void Close() override { shown_.Close(); }
    void ShowNotice(const ToolNotice& notice) override { shown_.ShowNotice(notice); }

    int PageShows() const { return pageShows_.load(); }
    bool Completed() const { return completed_.load(); }
    int LastAlertCode() const { return lastAlertCode_.load(); }
    // With answerYes: an alert whose right-hand button starts the wizard again was answered;
    // the run ends there instead of repeating the same failure.
    bool EndRequested() const { return endRequested_.load(); }

  private:
    WizardView& shown_;
    const bool answerYes_;
    std::atomic<int> pageShows_{0};
    std::atomic<bool> completed_{false};
    std::atomic<int> lastAlertCode_{0};
    std::atomic<bool> endRequested_{false};
};

}  // namespace tarn
