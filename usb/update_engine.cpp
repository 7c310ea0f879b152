/*
 * Brings the engine up and down, keeps the three-slot command and acknowledgment queues, and turns
 * input reports into state changes. OnHidReport takes engineLock_, looks for a frame and passes it
 * to HandleFrameLocked, which acts on the reply code and may queue an acknowledgment; senderWork_
 * then wakes the sender. The public queue methods take engineLock_ themselves and std::mutex is
 * not recursive, so code that already holds it must call the Locked variants. A supervisor steers
 * through atomic request flags, and the timer ticks lower the countdowns.
 */
#include "usb/update_engine.h"

#include "common/countdown.h"
#include "usb/report_trace.h"

#include <cstring>

namespace tarn {

CUpdateEngine::CUpdateEngine(std::shared_ptr<HidBackend> backend, const Clock& clock)
    : backend_(std::move(backend)), clock_(clock) {}

CUpdateEngine::~CUpdateEngine() {
    EngineStop();
}

// Forgets the image paths and bytes, so SetImagePaths or SetImages has to come after this call.
// EngineReset and EngineResetAndOpen keep them.
bool CUpdateEngine::EngineStart(bool startSender) {
    // Starting a running engine starts it afresh: the link and the sender are ended first, not
    // left running beside new ones.
    if (hid_ || sender_.joinable()) EngineStop();
    {
        std::lock_guard<std::mutex> guard(engineLock_);
        mcuPath_.clear();
        dspPath_.clear();
        mcuImage_.reset();
        dspImage_.reset();
    }
    deviceHandle_.store(0);
    present_.store(0);
    hid_.reset(HidDeviceCreate(backend_, clock_));
    // Nothing needs undoing on this path: neither the monitor nor the sender has been started yet.
    if (!hid_) return false;
    hidClassGuid_ = kHidClassGuid;
    // The monitor starts before the scan, so a speaker plugged in between the two is still
    // reported. The callback holds a bare this, which is why EngineStop has to end the monitor
    // before the engine goes away.
    if (backend_->StartMonitor(
            [this](int code, const DeviceBroadcast& data) { HandleDeviceChange(code, &data); }))
        notificationHandle_.store(1);
    ScanForSpeaker();
    EngineResetAndOpen();
    // EngineStop left this true; it has to be false before the new sender thread can look at it.
    stopping_.store(false);
    if (startSender) sender_ = std::thread(&CUpdateEngine::SenderLoop, this);
    return true;
}

// May be called repeatedly, as the destructor does after an explicit stop: the joinable test, the
// exchange and the hid_ test each skip what has already been ended.
void CUpdateEngine::EngineStop() {
    run_.store(0);
    stopping_.store(true);
    WakeSender();
    // Joined before transportLock_ is taken below: the sender needs that lock to write or
    // reconnect, so joining while holding it could wait forever.
    if (sender_.joinable()) sender_.join();
    if (notificationHandle_.exchange(0)) backend_->StopMonitor();
    if (!hid_) return;
    {
        std::lock_guard<std::mutex> transport(transportLock_);
        if (present_.load() || deviceHandle_.load()) {
            HidDeviceClose(hid_.get(), deviceHandle_.load());
            deviceHandle_.store(0);
        }
        connected_.store(0);
    }
    hid_.reset();
}

// Puts the record back to its start values but leaves the link, the image sources and nextSerial_
// alone. It also undoes RequestStop, PauseSending and AllowTraffic(false), since run_ and active_
// become 1 and pause_ becomes 0. updateItems_ and allowFinish_ become 0, so an update has to be
// requested again with BeginUpdate.
void CUpdateEngine::ResetFieldsLocked() {
    phase_.store(kPhaseIdle);
    updateItems_.store(0);
    slaveState_.store(kSlaveStateUnknown);
    run_.store(1);
    for (auto& slot : commandQueue_) slot = CommandSlot{};
    for (auto& slot : ackQueue_) slot.fill(0);
    masterVersions_.fill(0);
    slaveVersions_.fill(0);
    masterVersionsKnown_.store(0);
    slaveVersionsKnown_.store(0);
    chunkBuffer_.fill(0);
    window_.Clear();
    for (auto* field : {&updateProgress_,
                        &slaveWatchdog_,
                        &progressRefresh_,
                        &pause_,
                        &slaveStarted_,
                        &finished_,
                        &failures_,
                        &removed_,
                        &started_,
                        &countdown_,
                        &retries_,
                        &expect_,
                        &chunkIndex_,
                        &lastChunk_,
                        &lostCountdown_,
                        &statusEvent_,
                        &mcuVerifyFailures_,
                        &dspVerifyFailures_,
                        &slaveMcuFailures_,
                        &slaveDspFailures_,
                        &allowFinish_,
                        &imageError_,
                        &masterVersionReports_,
                        &slaveVersionReports_})
        field->store(0);
    for (auto* field : {&mcuLength_, &dspLength_, &offset_, &mcuSum_, &dspSum_}) field->store(0);
    active_.store(1);
    // The checks start as passed, so a 0 always stands for a failure that was reported, not for a
    // check that has yet to run.
    for (auto* flag : {&mcuVerified_, &dspVerified_, &slaveMcuOk_, &slaveDspOk_}) flag->store(1);
}

// Resets the record without touching the link, then asks again for what the reset wiped: the
// slave's state and the versions.
void CUpdateEngine::EngineReset() {
    std::lock_guard<std::mutex> guard(engineLock_);
    ResetFieldsLocked();
    QueueCommandLocked(kCmdQuerySlave);
    QueueCommandLocked(kCmdQueryVersions);
}

// Works in three steps so that engineLock_ and transportLock_ are never held together here. The
// queries are queued last, after the reset has emptied the queue and the link has been reopened.
void CUpdateEngine::EngineResetAndOpen() {
    {
        std::lock_guard<std::mutex> guard(engineLock_);
        ResetFieldsLocked();
        connected_.store(0);
    }
    {
        std::lock_guard<std::mutex> transport(transportLock_);
        CloseLinkLocked();
        OpenLinkLocked();
    }
    std::lock_guard<std::mutex> guard(engineLock_);
    QueueCommandLocked(kCmdQuerySlave);
    QueueCommandLocked(kCmdQueryVersions);
}

// Paths and bytes exclude each other: setting one kind drops the other, so the engine never holds
// two sources for an image.
void CUpdateEngine::SetImagePaths(const std::string& mcu, const std::string& dsp) {
    std::lock_guard<std::mutex> guard(engineLock_);
    mcuPath_ = mcu;
    dspPath_ = dsp;
    mcuImage_.reset();
    dspImage_.reset();
}

void CUpdateEngine::SetImages(ImageBytes mcu, ImageBytes dsp) {
    std::lock_guard<std::mutex> guard(engineLock_);
    mcuPath_.clear();
    dspPath_.clear();
    mcuImage_ = std::move(mcu);
    dspImage_ = std::move(dsp);
}

// --- queues -----------------------------------------------------------------------------

void CUpdateEngine::QueueReport(const Report& report) {
    std::lock_guard<std::mutex> guard(engineLock_);
    QueueReportLocked(report);
}

// Sorts a report by its command byte into one of the two queues and takes the first free slot,
// where a zero in byte 2 marks a slot as free. With slots 0 and 1 taken the report goes to slot 2;
// with all three taken it replaces the one in slot 2, and the front, which may be in the middle of
// its exchange, is kept.
void CUpdateEngine::QueueReportLocked(const Report& report) {
    if (report[5] == kCmdAck) {
        std::size_t slot = 2;  // the third is overwritten when none is free
        for (std::size_t i = 0; i < ackQueue_.size(); ++i)
            if (ackQueue_[i][2] == 0) {
                slot = i;
                break;
            }
        std::memcpy(ackQueue_[slot].data(), report.data(), ackQueue_[slot].size());
        // Lifts the hold on writes for the acknowledgment: a countdown of 45 would otherwise keep
        // the sender quiet for five more ticks, until it is down to kCountdownHoldsWrites.
        countdown_.store(0);
        senderWork_.notify_all();
        return;
    }
    std::size_t slot = 2;
    for (std::size_t i = 0; i < commandQueue_.size(); ++i)
        if (commandQueue_[i].bytes[2] == 0) {
            slot = i;
            break;
        }
    commandQueue_[slot].bytes.fill(0);
    std::memcpy(commandQueue_[slot].bytes.data(), report.data(), report.size());
    // Serials keep rising across resets and an empty slot has 0, so a front replaced by an
    // identical report can still be told from the earlier one.
    commandQueue_[slot].serial = ++nextSerial_;
    senderWork_.notify_all();
}

void CUpdateEngine::QueueCommand(std::uint8_t code) {
    std::lock_guard<std::mutex> guard(engineLock_);
    QueueCommandLocked(code);
}

void CUpdateEngine::QueueCommandLocked(std::uint8_t code) {
    QueueReportLocked(BuildCommand(code));
}

void CUpdateEngine::DequeueFront(QueueKind kind) {
    std::lock_guard<std::mutex> guard(engineLock_);
    DequeueFrontLocked(kind);
}

// Moves the later slots forward and empties the last. A command's serial moves with its bytes, so
// it stays the same report on its way to the front.
void CUpdateEngine::DequeueFrontLocked(QueueKind kind) {
    if (kind == QueueKind::Ack) {
        ackQueue_[0] = ackQueue_[1];
        ackQueue_[1] = ackQueue_[2];
        ackQueue_[2].fill(0);
    } else {
        commandQueue_[0] = commandQueue_[1];
        commandQueue_[1] = commandQueue_[2];
        commandQueue_[2] = CommandSlot{};
    }
    // A report leaves a queue here once its exchange is done, which shows that the link works.
    connected_.store(1);
}

// Leaves the acknowledgments queued; only commands are dropped.
void CUpdateEngine::ClearCommandQueue() {
    std::lock_guard<std::mutex> guard(engineLock_);
    for (auto& slot : commandQueue_) slot = CommandSlot{};
}

// --- receive path -----------------------------------------------------------------------

void CUpdateEngine::OnHidReport(const std::uint8_t* report, std::size_t length) {
    if (!report) return;
    usbtrace::Incoming(report, length);
    std::lock_guard<std::mutex> guard(engineLock_);
    FrameSearch search = TakeInputReport(window_, report, length);
    // A report that completes no frame, or one with a bad checksum, changes no engine state beyond
    // the window and gets no acknowledgment.
    if (!search.found || !search.checksumOk) return;
    HandleFrameLocked(search.frame);
    // An accepted acknowledgment clears the countdown, a handler may start a data phase: a
    // sender that waits for either goes on at once.
    senderWork_.notify_all();
}

// Every code from 2 up is acknowledged, even an unknown one or a frame too short to be used; only
// BlockDone leaves the decision to its handler. The acknowledgment is queued after the handler has
// run, so the handler's state changes are in place by then.
void CUpdateEngine::HandleFrameLocked(const ReplyFrame& frame) {
    const std::uint8_t code = frame.code();
    bool acknowledge = code >= 0x02;
    switch (code) {
        case kReplyAck:
            // Fields a frame does not carry are not guessed at.
            if (frame.dataCount() >= 1 && frame.subCode() == 0x00)
                OnCommandAcknowledged(frame.data(0));
            break;
        case kReplyVersions:
            if (frame.dataCount() >= 6 && (frame.subCode() == 1 || frame.subCode() == 2)) {
                SpeakerVersions& target = frame.subCode() == 1 ? masterVersions_ : slaveVersions_;
                std::atomic<int>& known =
                    frame.subCode() == 1 ? masterVersionsKnown_ : slaveVersionsKnown_;
                for (int i = 0; i < 6; ++i) {
                    const std::uint8_t value = frame.data(i);
                    // A byte without a value keeps what an earlier report gave. If only byte 3 is
                    // 0xFF, bits 0, 1, 2, 4 and 5 are set and the known mask becomes 55; a later
                    // report with that byte filled in makes it 63.
                    if (value == 0xFF || value == 0xCF) continue;
                    target[static_cast<std::size_t>(i)] = value;
                    known.fetch_or(1 << i);
                }
                (frame.subCode() == 1 ? masterVersionReports_ : slaveVersionReports_).fetch_add(1);
            }
            break;
        case kReplyReady:
            OnReady();
            break;
        case kReplySlaveProgress:
            if (frame.dataCount() >= 1) OnSlaveProgress(frame.subCode(), frame.data(0));
            break;
        case kReplySlaveState:
            if (frame.hasSubCode()) slaveState_.store(frame.subCode());
            break;
        case kReplyBlockDone:
            acknowledge = OnBlockDone();
            break;
        case kReplyVerifyResult:
            if (frame.hasSubCode()) OnVerifyResult(frame.subCode());
            break;
        default:
            break;
    }
    if (acknowledge) QueueReportLocked(BuildAck(code));
}

// --- accessors --------------------------------------------------------------------------

SpeakerVersions CUpdateEngine::MasterVersions() const {
    std::lock_guard<std::mutex> guard(engineLock_);
    return masterVersions_;
}

SpeakerVersions CUpdateEngine::SlaveVersions() const {
    std::lock_guard<std::mutex> guard(engineLock_);
    return slaveVersions_;
}

std::string CUpdateEngine::McuPath() const {
    std::lock_guard<std::mutex> guard(engineLock_);
    return mcuPath_;
}

std::string CUpdateEngine::DspPath() const {
    std::lock_guard<std::mutex> guard(engineLock_);
    return dspPath_;
}

// Returns the bytes without the serials, as copies, so a caller can look at them without holding
// the lock while the queue moves on.
std::array<std::array<std::uint8_t, 20>, 3> CUpdateEngine::CommandQueue() const {
    std::lock_guard<std::mutex> guard(engineLock_);
    return {commandQueue_[0].bytes, commandQueue_[1].bytes, commandQueue_[2].bytes};
}

std::array<std::array<std::uint8_t, 10>, 3> CUpdateEngine::AckQueue() const {
    std::lock_guard<std::mutex> guard(engineLock_);
    return ackQueue_;
}

ReceiveWindow CUpdateEngine::Window() const {
    std::lock_guard<std::mutex> guard(engineLock_);
    return window_;
}

// --- requests of a supervisor -------------------------------------------------------------

ImageChecks CUpdateEngine::Checks(Checker who) const {
    if (who == Checker::Master)
        return {mcuVerified_.load() != 0, dspVerified_.load() != 0, mcuVerifyFailures_.load(),
                dspVerifyFailures_.load()};
    return {slaveMcuOk_.load() != 0, slaveDspOk_.load() != 0, slaveMcuFailures_.load(),
            slaveDspFailures_.load()};
}

// started_ is cleared last: whoever sees it at 0 from this call also sees the new items. Failure
// counts and the phase are not touched.
void CUpdateEngine::BeginUpdate(int items) {
    allowFinish_.store(1);
    updateItems_.store(items);
    active_.store(1);
    started_.store(0);
}

// Finish is forbidden and traffic is stopped before the queue is emptied. Takes engineLock_
// through ClearCommandQueue, so the caller must not hold it.
void CUpdateEngine::AbandonUpdate() {
    allowFinish_.store(0);
    active_.store(0);
    ClearCommandQueue();
}

// Both flags change under engineLock_, so DequeueFrontLocked, which sets connected_ to 1 under the
// same lock, cannot run between them.
void CUpdateEngine::PauseSending() {
    std::lock_guard<std::mutex> guard(engineLock_);
    pause_.store(1);
    connected_.store(0);
}

void CUpdateEngine::ClearFailedChecks(Checker who) {
    (who == Checker::Master ? mcuVerified_ : slaveMcuOk_).store(1);
    (who == Checker::Master ? dspVerified_ : slaveDspOk_).store(1);
}

void CUpdateEngine::ClearFailureCount(Checker who, int item) {
    const bool master = who == Checker::Master;
    // Compares the whole value, not bits: kItemsBoth matches neither line and clears nothing, so
    // each image needs its own call.
    if (item == kItemsMcu) (master ? mcuVerifyFailures_ : slaveMcuFailures_).store(0);
    if (item == kItemsDsp) (master ? dspVerifyFailures_ : slaveDspFailures_).store(0);
}

// --- timers -----------------------------------------------------------------------------

void EngineTimer1Tick(CUpdateEngine& engine) {
    LowerWhileAbove(engine.countdown_, 0);
}

void EngineTimer2Tick(CUpdateEngine& engine) {
    int refresh = engine.progressRefresh_.load();
    // A failed exchange loads the current value into refresh and tries again. If another thread
    // stores 10 meanwhile, it becomes 9; if it stores 0, the loop ends and the field does not drop
    // to -1.
    while (refresh != 0 && !engine.progressRefresh_.compare_exchange_weak(refresh, refresh - 1)) {
    }
    // The link-loss countdown stands still while traffic is held off, so that time does not count
    // towards a lost link.
    if (engine.active_.load() == 1) LowerWhileAbove(engine.lostCountdown_, 0);
}

void EngineTimer3Tick(CUpdateEngine& engine) {
    LowerWhileAbove(engine.slaveWatchdog_, 0);
}

}  // namespace tarn
