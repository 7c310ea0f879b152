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

// The USB update engine: the link to the master speaker, the report protocol with its send
// queues and sender thread, and the MCU/DSP transfer. A supervisor drives it by writing the
// request fields and queueing commands, and watches it by reading the fields; every scalar
// field is atomic, the queues, versions, paths and transfer buffers are guarded by
// `engineLock` (use the accessors). Handlers run on the HID reader thread.
class CUpdateEngine {
  public:
    CUpdateEngine(std::shared_ptr<HidBackend> backend, const Clock& clock);
    ~CUpdateEngine();
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    // --- fields -----------------------------------------------------------------------
    // Grouped by the thread that sets them; "cleared by" names the other side of a flag.
    // "Receive path" is the HID reader thread in OnHidReport's handlers (engine lock held).

    // The link: the device monitor and scans (transport lock), the sender on a reconnect.
    std::atomic<int> present{0};    // the last scan listed the speaker's interface
    std::atomic<int> connected{0};  // set on an open and each completed exchange; cleared when
                                    // the link is given up (also by a supervisor)
    std::atomic<HidHandle> deviceHandle{0};  // the open link's handle; 0 while closed
    ClassGuid hidClassGuid{};                // HID class, kept from start-up
    std::atomic<int> notificationHandle{0};  // 1 while arrivals and removals are reported
    std::atomic<int> removed{0};             // a removal was reported; cleared by a supervisor
    std::atomic<int> lostCountdown{0};       // 100 ms ticks after a removal until the link counts
                                             // as lost; 0 on open; timer 2 lowers it
    std::atomic<int> unplugs{0};             // listed-to-unlisted changes since the engine started

    // Requests of the supervisor (or the flash command), read by the sender and the handlers.
    std::atomic<int> run{0};          // 1 while the sender runs; cleared by EngineStop
    std::atomic<int> active{0};       // USB traffic allowed (cleared during the Wi-Fi update)
    std::atomic<int> pause{0};        // the sender sends nothing while 1 (an alert is shown)
    std::atomic<int> updateItems{0};  // kItemsMcu, kItemsDsp or both; 0 after Finish
    std::atomic<int> allowFinish{0};  // Finish may go at the end; cleared when an alert stops
                                      // the update or a failure count passes its limit

    // The sender: the pending command's exchange.
    std::atomic<int> countdown{0};  // timer-1 ticks until the pending command may go again; 0
                                    // when acknowledged; timer 1 lowers it
    std::atomic<int> retries{0};    // sends of the pending command; cleared on its
                                    // acknowledgment and by a supervisor while it waits
    std::atomic<int> failures{0};   // failed writes and passes without a device
    std::atomic<int> expect{0};     // code of the command last written (kExpectData for a
                                    // chunk, kExpectBlockDone for a block); 0 when none is due

    // The receive path: the update's progress through the speaker's replies.
    std::atomic<int> started{0};         // Ready handled for this update; cleared by a supervisor
                                         // when it starts one
    std::atomic<int> phase{kPhaseIdle};  // kPhase*: which image is sent, verified or programmed
    std::atomic<int> slaveState{kSlaveStateUnknown};  // the master's report on its slave
    std::atomic<int> slaveStarted{0};   // both images verified, the slave programs them
    std::atomic<int> finished{0};       // Finish acknowledged
    std::atomic<int> slaveWatchdog{0};  // seconds until a supervisor checks on the slave; set
                                        // on each slave report (and by a supervisor); timer 3
                                        // lowers it
    std::atomic<int> masterVersionReports{0};  // version reports since the last reset
    std::atomic<int> slaveVersionReports{0};
    // Which of the six version bytes (bit i = byte i) a report has given a value since the last
    // reset; a byte the speaker sent as "no value" (0xFF, 0xCF) stays unknown.
    std::atomic<int> masterVersionsKnown{0};
    std::atomic<int> slaveVersionsKnown{0};

    // The transfer: the receive path on acknowledgments, the sender as it builds chunks.
    std::atomic<std::uint32_t> mcuLength{0};  // image lengths in bytes, taken at Ready
    std::atomic<std::uint32_t> dspLength{0};
    std::atomic<std::uint32_t> mcuSum{0};  // image byte sums, sent in Checksum
    std::atomic<std::uint32_t> dspSum{0};
    std::atomic<int> chunkIndex{0};        // chunk within the current 2048-byte block, 0 to 204
    std::atomic<std::uint32_t> offset{0};  // bytes of the image acknowledged; while the slave
                                           // programs, bytes it has programmed
    std::atomic<int> lastChunk{0};         // the image's last chunk was built
    // An image file could not be opened or read in full (or changed size) at Ready, after a
    // mismatch or at a chunk read: 1 = the engine stopped sending that image, and sends no
    // other image data until EngineReset. A supervisor takes it and ends the update.
    std::atomic<int> imageError{0};
    std::atomic<int> progressRefresh{0};  // 100 ms ticks until a supervisor recomputes the
                                          // progress; timer 2 lowers it
    std::atomic<int> updateProgress{0};   // per mille; ComputeProgress (supervisor) sets it

    // Outcomes of the checks: the receive path sets them, a supervisor shows and clears them.
    std::atomic<int> statusEvent{0};  // a checksum went out or the slave finished or failed
    std::atomic<int> mcuVerified{1};  // 0 after the master's checksum of the image failed
    std::atomic<int> dspVerified{1};
    std::atomic<int> slaveMcuOk{1};  // 0 after the slave failed to program the image
    std::atomic<int> slaveDspOk{1};
    std::atomic<int> mcuVerifyFailures{0};  // failures of each during this update; past 3 the
    std::atomic<int> dspVerifyFailures{0};  // update ends with alert 104
    std::atomic<int> slaveMcuFailures{0};
    std::atomic<int> slaveDspFailures{0};

    // masterVersions, slaveVersions, the command and ack queues, the chunk buffer and the
    // image paths are guarded by the engine lock: see the accessors below.

    // The engine lock: every change of the record, the queues and the transfer state.
    mutable std::mutex engineLock;
    // The transport lock: open, close, scan and write of the HID device.
    std::mutex transportLock;

    // --- start, reset, stop -------------------------------------------------------------
    // Creates the HID device, starts the arrival/removal monitor, scans, resets and opens,
    // and starts the sender thread (tests that step SenderPass themselves pass false). False
    // when the HID device cannot be created.
    bool EngineStart(bool startSender = true);
    void EngineResetAndOpen();
    void EngineReset();
    // Clears `run`, joins the sender, stops the monitor and releases the link. Also done by
    // the destructor.
    void EngineStop();
    void SetImagePaths(const std::string& mcu, const std::string& dsp);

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

    const Clock& clock() const { return clock_; }

  private:
    struct CommandSlot {
        std::array<std::uint8_t, 20> bytes{};
        std::uint64_t serial = 0;  // which queued report this is, to spot a replaced front
    };

    // Callers hold engineLock.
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

    // Callers hold transportLock.
    void ScanForSpeakerLocked();
    void CloseLinkLocked();
    bool OpenLinkLocked();
    void Reconnect();
    bool WriteReport(const std::uint8_t* bytes, std::size_t length);

    void SenderLoop();
    // How a sender pass ends: go on at the next period, sleep, sleep until an acknowledgment
    // may go (the countdown holds writes), or sleep until a report is queued.
    struct SenderRest {
        enum Kind { None, Sleep, UntilAckMayGo, UntilWork } kind = None;
        Clock::Millis design{0};
    };
    SenderRest SenderPassTimed();
    void WaitForSenderWork(const SenderRest& rest);

    std::shared_ptr<HidBackend> backend_;
    const Clock& clock_;
    std::unique_ptr<CHidDevice> hid_;
    std::thread sender_;
    std::condition_variable senderWork_;      // with engineLock: a report was queued
    std::condition_variable countdownArmed_;  // with engineLock: the countdown was set
    std::atomic<bool> stopping_{false};

    // Guarded by engineLock.
    SpeakerVersions masterVersions_{};
    SpeakerVersions slaveVersions_{};
    std::array<CommandSlot, 3> commandQueue_{};
    std::array<std::array<std::uint8_t, 10>, 3> ackQueue_{};
    std::uint64_t nextSerial_ = 0;
    ReceiveWindow window_;
    std::array<std::uint8_t, 10> chunkBuffer_{};
    std::string mcuPath_;
    std::string dspPath_;
};

// Countdowns of the engine that window timers lower (a wizard calls these from its timers;
// EngineTimers runs them on a thread where there is no window).
void EngineTimer1Tick(CUpdateEngine& engine);  // every 10 ms: countdown
void EngineTimer2Tick(CUpdateEngine& engine);  // every 100 ms: progressRefresh, lostCountdown
void EngineTimer3Tick(CUpdateEngine& engine);  // every second: slaveWatchdog

}  // namespace tarn
