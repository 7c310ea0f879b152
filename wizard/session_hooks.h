#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/sleep_inhibitor.h"
#include "usb/device_access.h"
#include "usb/hid_backend.h"
#include "usb/update_engine.h"
#include "wizard/forwarding_view.h"

namespace tarn {

// The session's view in front of the front end's: passes everything on and, from the pages
// shown, keeps the computer awake while an update runs and tells once that the speaker cannot
// be opened. Its own thread does the slow parts (the login manager's answer, the device list),
// since page switches must not wait.
//   - Sleep lock: asked for when the download starts (page 9), held through pages 10 to 13 and
//     let go on any other page (14 and 15, back to earlier pages, a restart after an alert) and
//     at Stop. Its "cannot" text is a notice, given once.
//   - Permission: while waiting for the speaker (pages 0 to 6), at most one notice naming the
//     node and the rule that fixes it.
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

    // The last page the thread has acted on (-1 before the first), for a caller that must know
    // a page was taken in before it shows the next one.
    int PageActedOn() const { return actedOn_.load(); }

    // Pages with the sleep lock held: the download (9) to the last flashing step (13).
    static bool KeepsAwake(int page) { return page >= 9 && page <= 13; }
    // Pages that wait for the speaker.
    static bool WaitsForSpeaker(int page) { return page >= 0 && page <= 6; }

  private:
    void Loop();

    CUpdateEngine& engine_;
    std::shared_ptr<HidBackend> backend_;
    SleepInhibitor& sleepLock_;
    const Clock& clock_;
    SpeakerAccessNotice accessNotice_;
    std::atomic<int> page_{-1};
    std::atomic<int> actedOn_{-1};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // for the wake-up only
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace tarn
