#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/update_inhibitor.h"
#include "usb/device_access.h"
#include "usb/hid_backend.h"
#include "usb/update_engine.h"
#include "wizard/forwarding_view.h"
#include "wizard/wizard_page.h"

namespace tarn {

// The session's view in front of the front end's: passes everything on and, from the pages
// and alerts shown, holds off logout, shutdown and sleep while an update runs and tells once
// that the speaker cannot be opened. Its own thread does the slow parts (the D-Bus answers,
// the device list), since page switches must not wait.
//   - Update lock: asked for when the download starts, held through the Wi-Fi, master and slave
//     updates, the address sweep and the finished status list, and let go when the last page
//     shows, when an alert that ends the update opens, on any page before the update (back to
//     the version table, a restart) and at Stop. Its "cannot" text is a notice, given once.
//   - Permission: while waiting for the speaker (the guide pages), at most one notice naming
//     the node and the rule that fixes it.
class SessionHooks : public ForwardingView {
  public:
    SessionHooks(WizardView& shown, CUpdateEngine& engine, std::shared_ptr<HidBackend> backend,
                 UpdateInhibitor& updateLock, const Clock& clock);
    ~SessionHooks() override;
    SessionHooks(const SessionHooks&) = delete;
    SessionHooks& operator=(const SessionHooks&) = delete;

    // Lets the update lock go and joins the thread; no notice after it.
    void Stop();

    void ShowPage(const PageContent& page) override;
    AlertReply AskAlert(const AlertRequest& alert) override;

    // Whether the thread has acted on every page and alert shown so far, for a caller that
    // must know one was taken in before it shows the next.
    bool CaughtUp() const;

    // Whether the update lock is wanted now: at once from the page and alert last shown, while
    // the thread may still be taking it. Any thread.
    bool LockWanted() const;

    // Pages with the update lock held: the download up to the last page (15, which lets it
    // go), the address sweep of a lost module included.
    static bool KeepsAwake(WizardPage page) {
        return IsUpdatePage(page) || page == WizardPage::IpSearch;
    }
    // Pages that wait for the speaker.
    static bool WaitsForSpeaker(WizardPage page) { return IsGuidePage(page); }

  private:
    void Loop();

    CUpdateEngine& engine_;
    std::shared_ptr<HidBackend> backend_;
    UpdateInhibitor& updateLock_;
    const Clock& clock_;
    SpeakerAccessNotice accessNotice_;
    // Page numbers; kNoPage until the first page is shown.
    static constexpr int kNoPage = -1;
    std::atomic<int> page_{kNoPage};
    // An alert that ends the update opened on the update's pages; cleared by a page outside.
    std::atomic<bool> updateFailed_{false};
    // Pages and alerts shown, and how many of them the thread has acted on.
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<std::uint64_t> actedOn_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // for the wake-up only
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace tarn
