#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "usb/report_protocol.h"

namespace tarn {

class SocketHidBackend;

// What the simulated speaker pair is and which faults it shows.
struct SpeakerSimOptions {
    std::array<std::uint8_t, 6> masterVersions{1, 0, 0, 1, 0, 0};  // MCU x.y.z, DSP x.y.z
    std::array<std::uint8_t, 6> slaveVersions{1, 0, 0, 1, 0, 0};
    // Versions reported for the images programmed by a completed update.
    std::array<std::uint8_t, 6> newVersions{1, 0, 1, 1, 0, 1};
    int slaveState = 0;  // 1 = slave not connected
    // At most one report per this many design milliseconds in each direction; 0 = no limit.
    int reportIntervalMs = 1;
    // Shares (0 to 1) of reports lost or corrupted, to the host and from the host.
    double dropToHost = 0, dropFromHost = 0, corruptToHost = 0, corruptFromHost = 0;
    unsigned seed = 1;
    int mismatchCount = 0;            // the first K verifications report a mismatch
    int slaveFailCount = 0;           // the first K slave programmings fail (0xDD)
    int slaveDisconnectAtBlock = -1;  // the slave reports state 1 from this stored block on
    int unplugAtBlock = -1;           // the master unplugs after storing this many blocks...
    int replugAfterMs = 200;          // ... and plugs in again after this long
    bool neverReady = false;          // StartUpdate is acknowledged but Ready never sent
    bool neverBlockDone = false;      // full blocks are stored but never reported
    int silentAfterBlock = -1;        // the master stays plugged in but falls silent from then on
    // A report the real speaker sends once and never repeats, lost once on the way: BlockDone
    // (0x06), VerifyResult (0x07) or the slave's finish (SlaveProgress 0x04 with 0xEE); 0 = none.
    std::uint8_t loseOnceReply = 0;
    int slaveBlockMs = 20;  // the slave programs one 2048-byte block in this time
    int resendMs = 200;     // an unacknowledged reply is sent again after this long
    // When the tool closes the link: plug in again (a standalone emulator that outlives runs
    // of the tool) or stay unplugged.
    bool reconnectWhenClosed = false;
    // Called on the simulator's thread each time a full block is stored, with the count so far,
    // before the block is acknowledged: the host sends nothing more of the image meanwhile, so a
    // test can change the world at a known point of the transfer. Runs with the simulator's
    // state locked: it must not call the simulator.
    std::function<void(int storedBlocks)> blockStored;
};

// A master speaker with its slave, speaking the report protocol from the device side over a
// connected SOCK_SEQPACKET socket (the emulated-device link): it stores the images it receives,
// verifies them against the host's checksum, has the slave program them and reports it all.
class SpeakerSimulator {
  public:
    // Returns a socket connected to the tool (the hello is sent by the simulator), or -1.
    using Connector = std::function<int()>;

    SpeakerSimulator(const SpeakerSimOptions& options, const Clock& clock, Connector connector);
    ~SpeakerSimulator();
    SpeakerSimulator(const SpeakerSimulator&) = delete;
    SpeakerSimulator& operator=(const SpeakerSimulator&) = delete;

    bool Start();  // plugs in and starts serving; false when the first connection fails
    void Stop();   // unplugs and joins

    // State, safe to read while it runs.
    std::vector<std::uint8_t> ReceivedMcu() const;
    std::vector<std::uint8_t> ReceivedDsp() const;
    std::array<std::uint8_t, 6> MasterVersions() const;
    std::array<std::uint8_t, 6> SlaveVersions() const;
    int SlaveState() const;
    int Verifications() const;
    int CompletedUpdates() const;
    int Plugs() const;  // connections made so far
    // A one-line account of the simulator's state, for failure messages.
    std::string Describe() const;

  private:
    struct Outgoing {
        StreamFrame frame;
        std::uint8_t code = 0;
        std::uint8_t subCode = 0;
        std::uint8_t status = 0;  // the byte after the sub-code
        bool needsAck = false;    // replies 0x02 and up are sent again until acknowledged
        bool sent = false;
        double dueAt = 0;
    };
    void Loop();
    bool Plug();
    void Unplug(double now);
    void HandleReport(const std::uint8_t* report, std::size_t length, double now);
    void HandleCommand(std::uint8_t code, const std::uint8_t* data, int count, double now);
    void HandleData(int index, const std::uint8_t* data, int count, double now);
    void HandleChecksum(std::uint32_t hostSum, double now);
    void StartSlave(int target, double now);
    void TickSlave(double now);
    void Reply(std::uint8_t code, std::initializer_list<std::uint8_t> payload, double now);
    void Acknowledge(std::uint8_t code, double now);
    bool SendDue(double now);
    double DesignNow() const;
    bool Chance(double share);

    SpeakerSimOptions options_;
    const Clock& clock_;
    Connector connector_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point start_;

    mutable std::mutex mutex_;  // everything below
    int fd_ = -1;
    bool unplugged_ = false;
    double replugAt_ = 0;
    std::mt19937 random_;
    std::vector<Outgoing> outbox_;
    std::array<std::uint8_t, 6> master_{};
    std::array<std::uint8_t, 6> slave_{};
    int slaveState_ = 0;
    // Image reception: target 0 = none, 1 = MCU, 2 = DSP.
    int receiving_ = 0;
    std::array<std::vector<std::uint8_t>, 3> images_;
    std::uint32_t blockStart_ = 0;
    int lastIndex_ = -1;
    std::uint32_t lastPosition_ = 0;
    bool decided_ = false;
    std::array<bool, 3> verified_{};
    int blocksStored_ = 0;
    bool unplugDone_ = false;
    bool silent_ = false;
    bool lostOnce_ = false;
    int mismatchesLeft_ = 0;
    int slaveFailsLeft_ = 0;
    int verifications_ = 0;
    int completed_ = 0;
    int plugs_ = 0;
    // Slave programming.
    int slaveTarget_ = 0;
    int slaveTotal_ = 0;
    int slaveDone_ = 0;
    bool slaveFailThis_ = false;
    double slaveNextAt_ = 0;
    std::array<bool, 3> programmed_{};
};

// Connectors: one end of a new socketpair attached to an in-process backend, or a connection to
// a listening tool's socket path.
SpeakerSimulator::Connector InProcessConnector(SocketHidBackend& backend);
SpeakerSimulator::Connector PathConnector(const std::string& path);

}  // namespace tarn
