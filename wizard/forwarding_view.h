#pragma once

#include <string>

#include "wizard/wizard_view.h"

namespace tarn {

// A view standing in front of another that passes every call on; views that watch or add to
// what the front end shows derive from it and override only the calls they care about.
class ForwardingView : public WizardView {
  public:
    explicit ForwardingView(WizardView& shown) : shown_(shown) {}

    void ShowPage(const PageContent& page) override { shown_.ShowPage(page); }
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
    AlertReply AskAlert(const AlertRequest& alert) override { return shown_.AskAlert(alert); }
    void OpenUrl(const std::string& url) override { shown_.OpenUrl(url); }
    void ShowNotice(const ToolNotice& notice) override { shown_.ShowNotice(notice); }
    void WithdrawNotice(const std::string& id) override { shown_.WithdrawNotice(id); }
    void Close() override { shown_.Close(); }

  protected:
    WizardView& shown_;
};

}  // namespace tarn
