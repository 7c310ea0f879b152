#include "wizard/session_hooks.h"

#include "common/thread_name.h"
#include "wizard/page_content.h"

namespace tarn {
namespace {

// How often the thread looks again while no page changes (design time): the device list for
// the permission notice is read that often while waiting for the speaker.
constexpr Clock::Millis kHookPeriod{1000};

}  // namespace

SessionHooks::SessionHooks(WizardView& shown, CUpdateEngine& engine,
                           std::shared_ptr<HidBackend> backend, SleepInhibitor& sleepLock,
                           const Clock& clock)
    : ForwardingView(shown),
      engine_(engine),
      backend_(std::move(backend)),
      sleepLock_(sleepLock),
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
    sleepLock_.Release();
}

std::optional<WizardPage> SessionHooks::PageActedOn() const {
    const int number = actedOn_.load();
    if (number == kNoPage) return std::nullopt;
    return static_cast<WizardPage>(number);
}

void SessionHooks::ShowPage(const PageContent& page) {
    {
        // Under the wake-up's mutex, so the change cannot slip between the thread's check and
        // its wait; the thread never holds it for long.
        std::lock_guard<std::mutex> lock(mutex_);
        page_.store(PageNumber(page.page));
    }
    wake_.notify_all();
    shown_.ShowPage(page);
}

void SessionHooks::Loop() {
    NameThisThread("hooks");
    bool wantedAwake = false;
    const auto period = clock_.ToReal(kHookPeriod);
    while (!stop_.load()) {
        const int number = page_.load();
        const bool shown = number != kNoPage;
        const WizardPage page = static_cast<WizardPage>(number);
        const bool awake = shown && KeepsAwake(page);
        if (awake && !wantedAwake) {
            // Once per update: a lock that could not be had is not asked for again on every
            // pass; its text comes only the first time.
            if (auto cannot = sleepLock_.Acquire())
                if (!stop_.load()) shown_.ShowNotice({*cannot, "tarn-update: " + *cannot});
        } else if (!awake && wantedAwake) {
            sleepLock_.Release();
        }
        wantedAwake = awake;
        if (shown && WaitsForSpeaker(page) && backend_ && !accessNotice_.Told())
            if (auto node = accessNotice_.CheckOnce(engine_, *backend_))
                if (!stop_.load())
                    shown_.ShowNotice({SpeakerPermissionText(*node), SpeakerPermissionLine(*node)});
        actedOn_.store(number);
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, period, [&] { return stop_.load() || page_.load() != number; });
    }
}

}  // namespace tarn
