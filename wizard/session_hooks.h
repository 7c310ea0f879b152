#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/clock.h"
#include "common/sleep_inhibitor.h"
#include "usb/device_access.h"
#include "usb/hid_backend.h"
#include "usb/update_engine.h"
#include "wizard/forwarding_view.h"
#include "wizard/wizard_page.h"

namespace tarn {

// The session's view in front of the front end's: passes everything on and, from the pages
// shown, keeps the computer awake while an update runs and tells once that the speaker cannot
// be opened. Its own thread does the slow parts (the login manager's answer, the device list),
// since page switches must not wait.
//   - Sleep lock: asked for when the download starts, held through the Wi-Fi, master and slave
//     updates and let go on any other page (the end of the update, back to earlier pages, a
//     restart after an alert) and at Stop. Its "cannot" text is a notice, given once.
//   - Permission: while waiting for the speaker (the guide pages), at most one notice naming
//     the node and the rule that fixes it.
class SessionHooks : public ForwardingView {
  public:
    SessionHooks(WizardView& shown, CUpdateEngine& engine, std::shared_ptr<HidBackend> backend,
                 SleepInhibitor& sleepLock, const Clock& clock);
    ~SessionHooks() override;
    SessionHooks(const SessionHooks&) = delete;
    SessionHooks& operator=(const SessionHooks&) = delete;

    // Lets the sleep lock go and joins the thread; no notice after it.
    void Stop();

    void ShowPage(const PageContent& page) override;

    // The last page the thread has acted on (none before the first), for a caller that must
    // know a page was taken in before it shows the next one.
    std::optional<WizardPage> PageActedOn() const;

    // Pages with the sleep lock held: the download to the last flashing step.
    static bool KeepsAwake(WizardPage page) {
        return page >= WizardPage::Download && page <= WizardPage::LeftUpgrade;
    }
    // Pages that wait for the speaker.
    static bool WaitsForSpeaker(WizardPage page) { return IsGuidePage(page); }

  private:
    void Loop();

    CUpdateEngine& engine_;
    std::shared_ptr<HidBackend> backend_;
    SleepInhibitor& sleepLock_;
    const Clock& clock_;
    SpeakerAccessNotice accessNotice_;
    // Page numbers; kNoPage until the first page is shown.
    static constexpr int kNoPage = -1;
    std::atomic<int> page_{kNoPage};
    std::atomic<int> actedOn_{kNoPage};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // for the wake-up only
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace tarn
