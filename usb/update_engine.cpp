#include "usb/update_engine.h"

#include "usb/report_trace.h"

#include <cstring>

namespace tarn {

CUpdateEngine::CUpdateEngine(std::shared_ptr<HidBackend> backend, const Clock& clock)
    : backend_(std::move(backend)), clock_(clock) {}

CUpdateEngine::~CUpdateEngine() {
    EngineStop();
}

bool CUpdateEngine::EngineStart(bool startSender) {
    // Starting a running engine starts it afresh: the link and the sender are ended first, not
    // left running beside new ones.
    if (hid_ || sender_.joinable()) EngineStop();
    {
        std::lock_guard<std::mutex> guard(engineLock);
        mcuPath_.clear();
        dspPath_.clear();
    }
    deviceHandle.store(0);
    present.store(0);
    hid_.reset(HidDeviceCreate(backend_, clock_));
    if (!hid_) return false;
    hidClassGuid = kHidClassGuid;
    if (backend_->StartMonitor(
            [this](int code, const DeviceBroadcast& data) { HandleDeviceChange(code, &data); }))
        notificationHandle.store(1);
    ScanForSpeaker();
    EngineResetAndOpen();
    stopping_.store(false);
    if (startSender) sender_ = std::thread(&CUpdateEngine::SenderLoop, this);
    return true;
}

void CUpdateEngine::EngineStop() {
    run.store(0);
    stopping_.store(true);
    WakeSender();
    if (sender_.joinable()) sender_.join();
    if (notificationHandle.exchange(0)) backend_->StopMonitor();
    if (!hid_) return;
    {
        std::lock_guard<std::mutex> transport(transportLock);
        if (present.load() || deviceHandle.load()) {
            HidDeviceClose(hid_.get(), deviceHandle.load());
            deviceHandle.store(0);
        }
        connected.store(0);
    }
    hid_.reset();
}

void CUpdateEngine::ResetFieldsLocked() {
    phase.store(kPhaseIdle);
    updateItems.store(0);
    slaveState.store(kSlaveStateUnknown);
    run.store(1);
    for (auto& slot : commandQueue_) slot = CommandSlot{};
    for (auto& slot : ackQueue_) slot.fill(0);
    masterVersions_.fill(0);
    slaveVersions_.fill(0);
    masterVersionsKnown.store(0);
    slaveVersionsKnown.store(0);
    chunkBuffer_.fill(0);
    window_.Clear();
    for (auto* field : {&updateProgress,
                        &slaveWatchdog,
                        &progressRefresh,
                        &pause,
                        &slaveStarted,
                        &finished,
                        &failures,
                        &removed,
                        &started,
                        &countdown,
                        &retries,
                        &expect,
                        &chunkIndex,
                        &lastChunk,
                        &lostCountdown,
                        &statusEvent,
                        &mcuVerifyFailures,
                        &dspVerifyFailures,
                        &slaveMcuFailures,
                        &slaveDspFailures,
                        &allowFinish,
                        &imageError,
                        &masterVersionReports,
                        &slaveVersionReports})
        field->store(0);
    for (auto* field : {&mcuLength, &dspLength, &offset, &mcuSum, &dspSum}) field->store(0);
    active.store(1);
    for (auto* flag : {&mcuVerified, &dspVerified, &slaveMcuOk, &slaveDspOk}) flag->store(1);
}

void CUpdateEngine::EngineReset() {
    std::lock_guard<std::mutex> guard(engineLock);
    ResetFieldsLocked();
    QueueCommandLocked(kCmdQuerySlave);
    QueueCommandLocked(kCmdQueryVersions);
}

void CUpdateEngine::EngineResetAndOpen() {
    {
        std::lock_guard<std::mutex> guard(engineLock);
        ResetFieldsLocked();
        connected.store(0);
    }
    {
        std::lock_guard<std::mutex> transport(transportLock);
        CloseLinkLocked();
        OpenLinkLocked();
    }
    std::lock_guard<std::mutex> guard(engineLock);
    QueueCommandLocked(kCmdQuerySlave);
    QueueCommandLocked(kCmdQueryVersions);
}

void CUpdateEngine::SetImagePaths(const std::string& mcu, const std::string& dsp) {
    std::lock_guard<std::mutex> guard(engineLock);
    mcuPath_ = mcu;
    dspPath_ = dsp;
}

// --- queues -----------------------------------------------------------------------------

void CUpdateEngine::QueueReport(const Report& report) {
    std::lock_guard<std::mutex> guard(engineLock);
    QueueReportLocked(report);
}

void CUpdateEngine::QueueReportLocked(const Report& report) {
    if (report[5] == kCmdAck) {
        std::size_t slot = 2;  // the third is overwritten when none is free
        for (std::size_t i = 0; i < ackQueue_.size(); ++i)
            if (ackQueue_[i][2] == 0) {
                slot = i;
                break;
            }
        std::memcpy(ackQueue_[slot].data(), report.data(), ackQueue_[slot].size());
        countdown.store(0);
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
    commandQueue_[slot].serial = ++nextSerial_;
    senderWork_.notify_all();
}

void CUpdateEngine::QueueCommand(std::uint8_t code) {
    std::lock_guard<std::mutex> guard(engineLock);
    QueueCommandLocked(code);
}

void CUpdateEngine::QueueCommandLocked(std::uint8_t code) {
    QueueReportLocked(BuildCommand(code));
}

void CUpdateEngine::DequeueFront(QueueKind kind) {
    std::lock_guard<std::mutex> guard(engineLock);
    DequeueFrontLocked(kind);
}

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
    connected.store(1);
}

void CUpdateEngine::ClearCommandQueue() {
    std::lock_guard<std::mutex> guard(engineLock);
    for (auto& slot : commandQueue_) slot = CommandSlot{};
}

// --- receive path -----------------------------------------------------------------------

void CUpdateEngine::OnHidReport(const std::uint8_t* report, std::size_t length) {
    if (!report) return;
    usbtrace::Incoming(report, length);
    std::lock_guard<std::mutex> guard(engineLock);
    FrameSearch search = TakeInputReport(window_, report, length);
    if (!search.found || !search.checksumOk) return;
    HandleFrameLocked(search.frame);
    // An accepted acknowledgment clears the countdown, a handler may start a data phase: a
    // sender that waits for either goes on at once.
    senderWork_.notify_all();
}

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
                    frame.subCode() == 1 ? masterVersionsKnown : slaveVersionsKnown;
                for (int i = 0; i < 6; ++i) {
                    const std::uint8_t value = frame.data(i);
                    if (value == 0xFF || value == 0xCF) continue;
                    target[static_cast<std::size_t>(i)] = value;
                    known.fetch_or(1 << i);
                }
                (frame.subCode() == 1 ? masterVersionReports : slaveVersionReports).fetch_add(1);
            }
            break;
        case kReplyReady:
            OnReady();
            break;
        case kReplySlaveProgress:
            if (frame.dataCount() >= 1) OnSlaveProgress(frame.subCode(), frame.data(0));
            break;
        case kReplySlaveState:
            if (frame.hasSubCode()) slaveState.store(frame.subCode());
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
    std::lock_guard<std::mutex> guard(engineLock);
    return masterVersions_;
}

SpeakerVersions CUpdateEngine::SlaveVersions() const {
    std::lock_guard<std::mutex> guard(engineLock);
    return slaveVersions_;
}

std::string CUpdateEngine::McuPath() const {
    std::lock_guard<std::mutex> guard(engineLock);
    return mcuPath_;
}

std::string CUpdateEngine::DspPath() const {
    std::lock_guard<std::mutex> guard(engineLock);
    return dspPath_;
}

std::array<std::array<std::uint8_t, 20>, 3> CUpdateEngine::CommandQueue() const {
    std::lock_guard<std::mutex> guard(engineLock);
    return {commandQueue_[0].bytes, commandQueue_[1].bytes, commandQueue_[2].bytes};
}

std::array<std::array<std::uint8_t, 10>, 3> CUpdateEngine::AckQueue() const {
    std::lock_guard<std::mutex> guard(engineLock);
    return ackQueue_;
}

ReceiveWindow CUpdateEngine::Window() const {
    std::lock_guard<std::mutex> guard(engineLock);
    return window_;
}

// --- timers -----------------------------------------------------------------------------

namespace {
void LowerWhileAbove0(std::atomic<int>& value) {
    int current = value.load();
    while (current > 0 && !value.compare_exchange_weak(current, current - 1)) {
    }
}
}  // namespace

void EngineTimer1Tick(CUpdateEngine& engine) {
    LowerWhileAbove0(engine.countdown);
}

void EngineTimer2Tick(CUpdateEngine& engine) {
    int refresh = engine.progressRefresh.load();
    while (refresh != 0 && !engine.progressRefresh.compare_exchange_weak(refresh, refresh - 1)) {
    }
    if (engine.active.load() == 1) LowerWhileAbove0(engine.lostCountdown);
}

void EngineTimer3Tick(CUpdateEngine& engine) {
    LowerWhileAbove0(engine.slaveWatchdog);
}

}  // namespace tarn
