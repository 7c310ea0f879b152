#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/clock.h"
#include "usb/hid_backend.h"
#include "usb/hid_device.h"
#include "usb/image_bytes.h"
#include "usb/report_protocol.h"

namespace tarn {

// Phases of an update.
enum EnginePhase : int {
    kPhaseIdle = 0,
    kPhaseSendMcu = 1,
    kPhaseVerifyMcu = 2,
    kPhaseSendDsp = 3,
    kPhaseVerifyDsp = 4,
    kPhaseSlaveMcu = 5,
    kPhaseSlaveDsp = 6,
};

// More failures of one kind than this end the update; the engine then sends no Finish.
inline constexpr int kFailureLimit = 3;
// `expect` while the sender waits for BlockDone, and for any Data chunk.
inline constexpr int kExpectBlockDone = 38;
inline constexpr int kExpectData = 39;
// While `countdown` is above this, the sender writes nothing, not even an acknowledgment: the
// first 10 ticks after a command belong to its answer.
inline constexpr int kCountdownHoldsWrites = 40;
// The countdown falls one tick every 10 ms (the window's fastest timer, at the platform's pace).
inline constexpr int kCountdownTickMs = 10;
// A written command is repeated after 50, 55, 60 ... ticks until its acknowledgment arrives:
// the countdown it arms grows by 5 ticks with each send before.
constexpr int ResendCountdown(int retries) {
    return (retries + 10) * 5;
}
// The first of those waits: the speaker's absence is counted again after as long, and a pass
// with nothing to send outside a data phase sleeps what is left of it (in milliseconds).
inline constexpr int kFirstResendTicks = ResendCountdown(0);
// What `updateItems` asks for: the bits of the MCU and DSP images (the update mask's low two).
inline constexpr int kItemsMcu = 1;
inline constexpr int kItemsDsp = 2;
inline constexpr int kItemsBoth = kItemsMcu | kItemsDsp;
// The slave's progress reports name the image by these sub-codes.
inline constexpr std::uint8_t kSlaveSubMcu = 1;
inline constexpr std::uint8_t kSlaveSubDsp = 2;
inline constexpr int kBlockSize = 2048;
// slaveState after a reset, before the speaker reported one; 1 = slave not connected.
inline constexpr int kSlaveStateUnknown = 3;
inline constexpr int kSlaveStateDisconnected = 1;

using SpeakerVersions = std::array<std::uint8_t, 6>;  // MCU major, minor, patch, DSP ...

enum class QueueKind { Command, Ack };

// Who checks the images: the master its checksum of each image, the slave its programming.
enum class Checker { Master, Slave };
// A checker's outcomes: whether its last check of each image passed, and its failures of each
// during this update (past kFailureLimit the update ends).
struct ImageChecks {
    bool mcuOk = true;
    bool dspOk = true;
    int mcuFailures = 0;
    int dspFailures = 0;
};

// The USB update engine: the link to the master speaker, the report protocol with its send
// queues and sender thread, and the MCU/DSP transfer. A supervisor drives it through the named
// requests below and queued commands, and watches it through the read-only accessors. Its state
// is private: scalars are atomics with one writing side each (see the field groups), the
// queues, versions, paths and transfer buffers are guarded by the engine lock. Handlers run on
// the HID reader thread.
class CUpdateEngine {
  public:
    CUpdateEngine(std::shared_ptr<HidBackend> backend, const Clock& clock);
    ~CUpdateEngine();
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    // --- start, reset, stop -------------------------------------------------------------
    // Creates the HID device, starts the arrival/removal monitor, scans, resets and opens,
    // and starts the sender thread (tests that step SenderPass themselves pass false). False
    // when the HID device cannot be created.
    [[nodiscard]] bool EngineStart(bool startSender = true);
    void EngineResetAndOpen();
    void EngineReset();
    // Clears `run`, joins the sender, stops the monitor and releases the link. Also done by
    // the destructor.
    void EngineStop();
    // The images are read from these files at Ready and after a mismatch, and each chunk from
    // the file again; bytes held before are let go.
    void SetImagePaths(const std::string& mcu, const std::string& dsp);
    // The images are these bytes (null: none), and no file is read at all: what the caller
    // checked is what is sent, whatever happens to the files meanwhile. Paths set before are
    // let go.
    void SetImages(ImageBytes mcu, ImageBytes dsp);

    // --- link (transport) ---------------------------------------------------------------
    void ScanForSpeaker();
    void HandleDeviceChange(int eventCode, const DeviceBroadcast* data);

    // --- protocol -----------------------------------------------------------------------
    void QueueReport(const Report& report);
    void QueueCommand(std::uint8_t code);
    void DequeueFront(QueueKind kind);
    // The receive callback: one input report (bytes past `length` count as 0).
    void OnHidReport(const std::uint8_t* report, std::size_t length);
    // One pass of the sender thread (exposed so tests can step it); the thread repeats it.
    void SenderPass();
    // Wakes a sender that sleeps for want of work (after a change made outside the queues).
    void WakeSender();
    // For timers with nothing to count down: waits until the sender arms the countdown, `stop`
    // is set (wake with WakeTimers) or `until`; true when the countdown runs.
    bool WaitForCountdownArmed(std::chrono::steady_clock::time_point until,
                               const std::atomic<bool>& stop);
    void WakeTimers();

    // --- transfer -----------------------------------------------------------------------
    void ComputeProgress();

    // --- accessors of the lock-guarded parts -------------------------------------------
    SpeakerVersions MasterVersions() const;
    SpeakerVersions SlaveVersions() const;
    std::string McuPath() const;
    std::string DspPath() const;
    // Copies of the queue slots (front first) and their count of occupied slots.
    std::array<std::array<std::uint8_t, 20>, 3> CommandQueue() const;
    std::array<std::array<std::uint8_t, 10>, 3> AckQueue() const;
    ReceiveWindow Window() const;
    // Empties the command queue (used by a supervisor before it pauses the link).
    void ClearCommandQueue();

    // --- what the engine reports (any thread) -----------------------------------------
    // The link.
    bool present() const { return present_.load() != 0; }
    bool connected() const { return connected_.load() != 0; }
    bool linkOpen() const { return deviceHandle_.load() != 0; }
    bool removed() const { return removed_.load() != 0; }
    int lostCountdown() const { return lostCountdown_.load(); }
    int unplugs() const { return unplugs_.load(); }
    // The requests as they stand.
    bool active() const { return active_.load() != 0; }
    bool paused() const { return pause_.load() != 0; }
    int updateItems() const { return updateItems_.load(); }
    bool finishAllowed() const { return allowFinish_.load() != 0; }
    // The sender.
    int countdown() const { return countdown_.load(); }
    int retries() const { return retries_.load(); }
    int failures() const { return failures_.load(); }
    int expect() const { return expect_.load(); }
    // The update's progress.
    bool started() const { return started_.load() != 0; }
    int phase() const { return phase_.load(); }
    int slaveState() const { return slaveState_.load(); }
    bool slaveStarted() const { return slaveStarted_.load() != 0; }
    bool finished() const { return finished_.load() != 0; }
    int slaveWatchdog() const { return slaveWatchdog_.load(); }
    int masterVersionReports() const { return masterVersionReports_.load(); }
    int slaveVersionReports() const { return slaveVersionReports_.load(); }
    int masterVersionsKnown() const { return masterVersionsKnown_.load(); }
    int slaveVersionsKnown() const { return slaveVersionsKnown_.load(); }
    // The transfer.
    std::uint32_t mcuLength() const { return mcuLength_.load(); }
    std::uint32_t dspLength() const { return dspLength_.load(); }
    int chunkIndex() const { return chunkIndex_.load(); }
    std::uint32_t offset() const { return offset_.load(); }
    bool lastChunk() const { return lastChunk_.load() != 0; }
    bool imageError() const { return imageError_.load() != 0; }
    int progressRefresh() const { return progressRefresh_.load(); }
    int updateProgress() const { return updateProgress_.load(); }
    // The checks: a status event not yet taken, and each checker's outcomes.
    bool statusEvent() const { return statusEvent_.load() != 0; }
    ImageChecks Checks(Checker who) const;

    // --- what a supervisor (or the flash command) asks of it --------------------------
    // Starts an update of `items` (kItems*): Finish allowed, traffic on, Ready awaited again.
    // The caller queues StartUpdate.
    void BeginUpdate(int items);
    // A failed update: no Finish, no traffic, nothing left queued.
    void AbandonUpdate();
    void ForbidFinish() { allowFinish_.store(0); }
    // USB traffic is held off while the Wi-Fi module updates.
    void AllowTraffic(bool allowed) { active_.store(allowed ? 1 : 0); }
    // The sender sends nothing more and the link counts as gone (the window is closing or an
    // alert ends the update); ResumeSending lifts the pause.
    void PauseSending();
    void ResumeSending() { pause_.store(0); }
    // The sender ends at its next check (a closing window); EngineStop joins it.
    void RequestStop() { run_.store(0); }
    // The pending command's sends are not counted against it (it is repeated on purpose).
    void ForgiveRetries() { retries_.store(0); }
    // The link counts as lost after `ticks` more 100 ms ticks without a connection.
    void ArmLinkLossCountdown(int ticks) { lostCountdown_.store(ticks); }
    // A supervisor checks on the slave again after `seconds`.
    void ArmSlaveWatchdog(int seconds) { slaveWatchdog_.store(seconds); }
    // The removal was dealt with (the speaker is back).
    void ClearRemoval() { removed_.store(0); }
    // Each of these reads and clears its flag in one step, so that an event set in between
    // is not lost; true when it was set.
    [[nodiscard]] bool TakeStatusEvent() { return statusEvent_.exchange(0) == 1; }
    [[nodiscard]] bool TakeImageError() { return imageError_.exchange(0) == 1; }
    // A failed check was shown: the checker's images count as good again.
    void ClearFailedChecks(Checker who);
    // The alert for `item`'s (kItemsMcu or kItemsDsp) failures was raised: its count restarts.
    void ClearFailureCount(Checker who, int item);

    // The transport lock, held while the caller looks at the devices, so that no open, close
    // or scan runs meanwhile.
    [[nodiscard]] std::unique_lock<std::mutex> HoldTransport() {
        return std::unique_lock<std::mutex>(transportLock_);
    }

    const Clock& clock() const { return clock_; }

  private:
    // The timers lower the engine's countdowns; tests reach the fields to put the engine in a
    // state mid-update without the exchange that leads there.
    friend void EngineTimer1Tick(CUpdateEngine& engine);
    friend void EngineTimer2Tick(CUpdateEngine& engine);
    friend void EngineTimer3Tick(CUpdateEngine& engine);
    friend struct EngineProbe;

    // --- fields ----------------------------------------------------------------------
    // Grouped by the thread that sets them; "cleared by" names the other side of a flag.
    // "Receive path" is the HID reader thread in OnHidReport's handlers (engine lock held).

    // The link: the device monitor and scans (transport lock), the sender on a reconnect.
    std::atomic<int> present_{0};    // the last scan listed the speaker's interface
    std::atomic<int> connected_{0};  // set on an open and each completed exchange; cleared when
                                     // the link is given up (also by a supervisor)
    std::atomic<HidHandle> deviceHandle_{0};  // the open link's handle; 0 while closed
    ClassGuid hidClassGuid_{};                // HID class, kept from start-up
    std::atomic<int> notificationHandle_{0};  // 1 while arrivals and removals are reported
    std::atomic<int> removed_{0};             // a removal was reported; cleared by a supervisor
    std::atomic<int> lostCountdown_{0};       // 100 ms ticks after a removal until the link counts
                                              // as lost; 0 on open; timer 2 lowers it
    std::atomic<int> unplugs_{0};             // listed-to-unlisted changes since the engine started

    // Requests of the supervisor (or the flash command), read by the sender and the handlers.
    std::atomic<int> run_{0};     // 1 while the sender runs; cleared by RequestStop and EngineStop
    std::atomic<int> active_{0};  // USB traffic allowed (cleared during the Wi-Fi update)
    std::atomic<int> pause_{0};   // the sender sends nothing while 1 (an alert is shown)
    std::atomic<int> updateItems_{0};  // kItemsMcu, kItemsDsp or both; 0 after Finish
    std::atomic<int> allowFinish_{0};  // Finish may go at the end; cleared when an alert stops
                                       // the update or a failure count passes its limit

    // The sender: the pending command's exchange.
    std::atomic<int> countdown_{0};  // timer-1 ticks until the pending command may go again; 0
                                     // when acknowledged; timer 1 lowers it
    std::atomic<int> retries_{0};    // sends of the pending command; cleared on its
                                     // acknowledgment and by a supervisor while it waits
    std::atomic<int> failures_{0};   // failed writes and passes without a device
    std::atomic<int> expect_{0};     // code of the command last written (kExpectData for a
                                     // chunk, kExpectBlockDone for a block); 0 when none is due

    // The receive path: the update's progress through the speaker's replies.
    std::atomic<int> started_{0};         // Ready handled for this update; cleared by a supervisor
                                          // when it starts one
    std::atomic<int> phase_{kPhaseIdle};  // kPhase*: which image is sent, verified or programmed
    std::atomic<int> slaveState_{kSlaveStateUnknown};  // the master's report on its slave
    std::atomic<int> slaveStarted_{0};   // both images verified, the slave programs them
    std::atomic<int> finished_{0};       // Finish acknowledged
    std::atomic<int> slaveWatchdog_{0};  // seconds until a supervisor checks on the slave; set
                                         // on each slave report (and by a supervisor); timer 3
                                         // lowers it
    std::atomic<int> masterVersionReports_{0};  // version reports since the last reset
    std::atomic<int> slaveVersionReports_{0};
    // Which of the six version bytes (bit i = byte i) a report has given a value since the last
    // reset; a byte the speaker sent as "no value" (0xFF, 0xCF) stays unknown.
    std::atomic<int> masterVersionsKnown_{0};
    std::atomic<int> slaveVersionsKnown_{0};

    // The transfer: the receive path on acknowledgments, the sender as it builds chunks.
    std::atomic<std::uint32_t> mcuLength_{0};  // image lengths in bytes, taken at Ready
    std::atomic<std::uint32_t> dspLength_{0};
    std::atomic<std::uint32_t> mcuSum_{0};  // image byte sums, sent in Checksum
    std::atomic<std::uint32_t> dspSum_{0};
    std::atomic<int> chunkIndex_{0};        // chunk within the current 2048-byte block, 0 to 204
    std::atomic<std::uint32_t> offset_{0};  // bytes of the image acknowledged; while the slave
                                            // programs, bytes it has programmed
    std::atomic<int> lastChunk_{0};         // the image's last chunk was built
    // An image file could not be opened or read in full (or changed size) at Ready, after a
    // mismatch or at a chunk read: 1 = the engine stopped sending that image, and sends no
    // other image data until EngineReset. A supervisor takes it and ends the update.
    std::atomic<int> imageError_{0};
    std::atomic<int> progressRefresh_{0};  // 100 ms ticks until a supervisor recomputes the
                                           // progress; timer 2 lowers it
    std::atomic<int> updateProgress_{0};   // per mille; ComputeProgress (supervisor) sets it

    // Outcomes of the checks: the receive path sets them, a supervisor shows and clears them.
    std::atomic<int> statusEvent_{0};  // a checksum went out or the slave finished or failed
    std::atomic<int> mcuVerified_{1};  // 0 after the master's checksum of the image failed
    std::atomic<int> dspVerified_{1};
    std::atomic<int> slaveMcuOk_{1};  // 0 after the slave failed to program the image
    std::atomic<int> slaveDspOk_{1};
    std::atomic<int> mcuVerifyFailures_{0};  // failures of each during this update; past 3 the
    std::atomic<int> dspVerifyFailures_{0};  // update ends with alert 104
    std::atomic<int> slaveMcuFailures_{0};
    std::atomic<int> slaveDspFailures_{0};

    // The versions, the queues, the chunk buffer and the image paths and bytes are guarded by the
    // engine lock: see the members at the end.

    // The engine lock: every change of the record, the queues and the transfer state.
    mutable std::mutex engineLock_;
    // The transport lock: open, close, scan and write of the HID device.
    std::mutex transportLock_;

    struct CommandSlot {
        std::array<std::uint8_t, 20> bytes{};
        std::uint64_t serial = 0;  // which queued report this is, to spot a replaced front
    };

    // Callers hold engineLock_.
    void ResetFieldsLocked();
    void QueueReportLocked(const Report& report);
    void QueueCommandLocked(std::uint8_t code);
    void DequeueFrontLocked(QueueKind kind);
    void HandleFrameLocked(const ReplyFrame& frame);
    void OnCommandAcknowledged(std::uint8_t code);
    void OnReady();
    void OnSlaveProgress(std::uint8_t subCode, std::uint8_t status);
    bool OnBlockDone();
    void OnVerifyResult(std::uint8_t subCode);
    void SendChecksum();
    void CountFailure(std::atomic<int>& counter);
    void BuildNextChunk();
    bool PrepareImages();
    bool ReadChunk(std::uint32_t count);
    void BeginSlaveProgramming(int newPhase, std::uint8_t command);

    // Callers hold transportLock_.
    void ScanForSpeakerLocked();
    void CloseLinkLocked();
    bool OpenLinkLocked();
    void Reconnect();
    [[nodiscard]] bool WriteReport(const std::uint8_t* bytes, std::size_t length);

    void SenderLoop();
    // How a sender pass ends: go on at the next period, sleep, sleep until an acknowledgment
    // may go (the countdown holds writes), or sleep until a report is queued.
    struct SenderRest {
        enum Kind { None, Sleep, UntilAckMayGo, UntilWork } kind = None;
        Clock::Millis design{0};
    };
    SenderRest SenderPassTimed();
    // One report a pass takes off its queue under engineLock_, with what the engine stood at
    // before a command's write, so that a write that fails can be rolled back.
    struct SenderWrite {
        enum class Kind { None, Ack, Command } kind = Kind::None;
        Report out{};
        std::uint64_t serial = 0;
        int previousExpect = 0, previousCountdown = 0, previousRetries = 0, newExpect = 0;
    };
    // With engineLock_ held: the acknowledgment or the command to write next, armed as sent;
    // or, with nothing to write, the next chunk built, and `idleMs` and `quiet` set.
    SenderWrite TakeWriteLocked(int& idleMs, bool& quiet);
    // With engineLock_ held: an acknowledgment written leaves its queue; a failed write is
    // counted, and a command's arming is undone unless the engine has moved on meanwhile.
    void SettleWriteLocked(const SenderWrite& write, bool written);
    void WaitForSenderWork(const SenderRest& rest);

    std::shared_ptr<HidBackend> backend_;
    const Clock& clock_;
    std::unique_ptr<CHidDevice> hid_;
    std::thread sender_;
    std::condition_variable senderWork_;      // with engineLock_: a report was queued
    std::condition_variable countdownArmed_;  // with engineLock_: the countdown was set
    std::atomic<bool> stopping_{false};

    // Guarded by engineLock_.
    SpeakerVersions masterVersions_{};
    SpeakerVersions slaveVersions_{};
    std::array<CommandSlot, 3> commandQueue_{};
    std::array<std::array<std::uint8_t, 10>, 3> ackQueue_{};
    std::uint64_t nextSerial_ = 0;
    ReceiveWindow window_;
    std::array<std::uint8_t, 10> chunkBuffer_{};
    std::string mcuPath_;
    std::string dspPath_;
    ImageBytes mcuImage_;
    ImageBytes dspImage_;
};

// Countdowns of the engine that window timers lower (a wizard calls these from its timers;
// EngineTimers runs them on a thread where there is no window).
void EngineTimer1Tick(CUpdateEngine& engine);  // every 10 ms: countdown
void EngineTimer2Tick(CUpdateEngine& engine);  // every 100 ms: progressRefresh, lostCountdown
void EngineTimer3Tick(CUpdateEngine& engine);  // every second: slaveWatchdog

}  // namespace tarn
