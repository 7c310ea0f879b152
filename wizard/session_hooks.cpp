#include "wizard/session_hooks.h"

#include "common/log.h"
#include "common/thread_name.h"
#include "wizard/page_content.h"

namespace tarn {
namespace {

// How often the thread looks again while no page changes (design time): the device list for
// the permission notice is read that often while waiting for the speaker.
constexpr Clock::Millis kHookPeriod{1000};

constexpr const char* kUpdateLockText =
    "The computer may go to sleep or shut down during the update. Keep it awake and running "
    "until the update is complete.";

}  // namespace

SessionHooks::SessionHooks(WizardView& shown, CUpdateEngine& engine,
                           std::shared_ptr<HidBackend> backend, UpdateInhibitor& updateLock,
                           const Clock& clock)
    : ForwardingView(shown),
      engine_(engine),
      backend_(std::move(backend)),
      updateLock_(updateLock),
      clock_(clock),
      thread_(&SessionHooks::Loop, this) {}

SessionHooks::~SessionHooks() {
    Stop();
}

void SessionHooks::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    updateLock_.Release();
}

bool SessionHooks::CaughtUp() const {
    return actedOn_.load() == changes_.load();
}

bool SessionHooks::LockWanted() const {
    const int number = page_.load();
    return !stop_.load() && number != kNoPage && KeepsAwake(static_cast<WizardPage>(number)) &&
           !updateFailed_.load();
}

void SessionHooks::ShowPage(const PageContent& page) {
    {
        // Under the wake-up's mutex, so the change cannot slip between the thread's check and
        // its wait; the thread never holds it for long.
        std::lock_guard<std::mutex> lock(mutex_);
        page_.store(PageNumber(page.page));
        if (!KeepsAwake(page.page)) updateFailed_.store(false);
        changes_.fetch_add(1);
    }
    wake_.notify_all();
    shown_.ShowPage(page);
}

AlertReply SessionHooks::AskAlert(const AlertRequest& alert) {
    if (EndsUpdate(alert.kind)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (LockWanted()) {
                updateFailed_.store(true);
                changes_.fetch_add(1);
            }
        }
        wake_.notify_all();
    }
    return shown_.AskAlert(alert);
}

void SessionHooks::Loop() {
    NameThisThread("hooks");
    bool held = false;
    bool accessNoticeUp = false;
    const auto period = clock_.ToReal(kHookPeriod);
    while (!stop_.load()) {
        const std::uint64_t change = changes_.load();
        const int number = page_.load();
        const bool shown = number != kNoPage;
        const WizardPage page = static_cast<WizardPage>(number);
        const bool wanted = LockWanted();
        if (wanted && !held) {
            // Once per update: a lock that could not be had is not asked for again on every
            // pass; its text comes only the first time.
            if (auto cannot = updateLock_.Acquire()) {
                log::Warn("the computer is not kept awake during the update: {}", *cannot);
                if (!stop_.load())
                    shown_.ShowNotice({kUpdateLockNotice, kUpdateLockText,
                                       std::string("tarn-update: ") + kUpdateLockText});
            }
        } else if (!wanted && held) {
            updateLock_.Release();
            shown_.WithdrawNotice(kUpdateLockNotice);
        }
        held = wanted;
        if (shown && WaitsForSpeaker(page) && backend_ && !accessNotice_.Told())
            if (auto node = accessNotice_.CheckOnce(engine_, *backend_))
                if (!stop_.load()) {
                    shown_.ShowNotice({kSpeakerAccessNotice, SpeakerPermissionText(*node),
                                       SpeakerPermissionLine(*node)});
                    accessNoticeUp = true;
                }
        // Past the search the speaker was opened after all: the advice no longer applies.
        if (accessNoticeUp && shown && !WaitsForSpeaker(page)) {
            shown_.WithdrawNotice(kSpeakerAccessNotice);
            accessNoticeUp = false;
        }
        actedOn_.store(change);
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, period, [&] { return stop_.load() || changes_.load() != change; });
    }
}

}  // namespace tarn
