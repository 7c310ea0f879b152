// The MCU/DSP transfer: images cut into 2048-byte blocks of 10-byte chunks, verification by
// byte sum, the slave's programming and the progress. Every function here runs with the engine
// lock held (the handlers are called from the receive path, BuildNextChunk from the sender).
#include <algorithm>
#include <fstream>

#include "usb/update_engine.h"

namespace tarn {
namespace {

// Reads the whole file, adding up its bytes. False when it cannot be opened or read in full,
// or is too long for the 32-bit lengths of the protocol.
bool SumFile(const std::string& path, std::uint32_t& length, std::uint32_t& sum) {
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > 0xFFFFFFFFLL) return false;
    in.seekg(0);
    std::uint32_t total = 0;
    std::streamoff done = 0;
    char buffer[65536];
    while (done < size) {
        in.read(buffer,
                static_cast<std::streamsize>(std::min<std::streamoff>(sizeof buffer, size - done)));
        const std::streamsize got = in.gcount();
        if (got <= 0) return false;
        for (std::streamsize i = 0; i < got; ++i) total += static_cast<unsigned char>(buffer[i]);
        done += got;
    }
    length = static_cast<std::uint32_t>(size);
    sum = total;
    return true;
}

bool IsDataReport(const std::array<std::uint8_t, 20>& slot) {
    return slot[2] != 0 && slot[5] >= kCmdData;
}

}  // namespace

bool CUpdateEngine::PrepareImages() {
    mcuSum.store(0);
    dspSum.store(0);
    const int items = updateItems.load();
    std::uint32_t length = 0;
    std::uint32_t sum = 0;
    if (items & kItemsMcu) {
        if (!SumFile(mcuPath_, length, sum)) {
            imageError.store(1);
            return false;
        }
        mcuLength.store(length);
        mcuSum.store(sum);
    }
    if (items & kItemsDsp) {
        if (!SumFile(dspPath_, length, sum)) {
            imageError.store(1);
            return false;
        }
        dspLength.store(length);
        dspSum.store(sum);
    }
    return true;
}

bool CUpdateEngine::ReadChunk(std::uint32_t count) {
    const int current = phase.load();
    const std::string& path = current == kPhaseSendMcu ? mcuPath_ : dspPath_;
    const std::uint32_t length = current == kPhaseSendMcu ? mcuLength.load() : dspLength.load();
    std::ifstream in(path, std::ios::binary);
    bool ok = static_cast<bool>(in);
    if (ok) {
        // A file that changed its length since it was summed would be sent short or mixed.
        in.seekg(0, std::ios::end);
        ok = in.tellg() == static_cast<std::streamoff>(length);
    }
    chunkBuffer_.fill(0);
    if (ok && count > 0) {
        in.seekg(offset.load());
        in.read(reinterpret_cast<char*>(chunkBuffer_.data()), count);
        ok = in.gcount() == static_cast<std::streamsize>(count);
    }
    if (!ok) imageError.store(1);
    return ok;
}

void CUpdateEngine::BuildNextChunk() {
    // Nothing after the image's last chunk: while End...Data waits for its acknowledgment the
    // offset reads 0 again, and chunk 0 must not go out a second time.
    if (imageError.load() || lastChunk.load()) return;
    // One chunk at a time: a chunk still queued (unacknowledged) is not queued again.
    for (const CommandSlot& slot : commandQueue_)
        if (IsDataReport(slot.bytes)) return;
    const std::uint32_t position = offset.load();
    const int index = chunkIndex.load();
    if (static_cast<int>((position % kBlockSize) / 10) != index) return;
    const int current = phase.load();
    if (current != kPhaseSendMcu && current != kPhaseSendDsp) return;
    const std::int64_t length = current == kPhaseSendMcu ? mcuLength.load() : dspLength.load();
    const std::int64_t blockStart = position - position % kBlockSize;
    std::uint32_t count = 10;
    if (length - blockStart > kBlockSize) {
        count = index == kLastChunkOfBlock ? 8 : 10;
    } else {
        const std::int64_t remaining = length - position;
        if (remaining <= 10) {
            count = static_cast<std::uint32_t>(std::max<std::int64_t>(remaining, 0));
            lastChunk.store(1);
        }
    }
    if (!ReadChunk(count)) return;
    auto report =
        BuildCommandReport(static_cast<std::uint8_t>(kCmdData + index), chunkBuffer_.data(), count);
    if (report) QueueReportLocked(*report);
}

void CUpdateEngine::OnReady() {
    if (started.load() != 0 || updateItems.load() == 0) return;
    const bool prepared = PrepareImages();
    started.store(1);
    if (!prepared) return;
    QueueCommandLocked(updateItems.load() == kItemsDsp ? kCmdBeginDspData : kCmdBeginMcuData);
}

void CUpdateEngine::OnCommandAcknowledged(std::uint8_t code) {
    const int waiting = expect.load();
    auto accept = [&] {
        DequeueFrontLocked(QueueKind::Command);
        countdown.store(0);
        retries.store(0);
    };
    auto beginImage = [&](int newPhase) {
        accept();
        expect.store(0);
        chunkIndex.store(0);
        offset.store(0);
        phase.store(newPhase);
        lastChunk.store(0);
    };
    switch (code) {
        case kCmdStartUpdate:
            if (waiting != code) return;
            accept();
            progressRefresh.store(2);
            expect.store(0);
            return;
        case kCmdQueryVersions:
        case kCmdChecksum:
        case kCmdProgramSlaveMcu:
        case kCmdProgramSlaveDsp:
        case kCmdQuerySlave:
            if (waiting != code) return;
            accept();
            expect.store(0);
            return;
        case kCmdBeginMcuData:
            if (waiting == code) beginImage(kPhaseSendMcu);
            return;
        case kCmdBeginDspData:
            if (waiting == code) beginImage(kPhaseSendDsp);
            return;
        case kCmdEndMcuData:
        case kCmdEndDspData:
            if (waiting != code) return;
            accept();
            expect.store(0);
            SendChecksum();
            return;
        case kCmdFinish:
            if (waiting != code) return;
            accept();
            finished.store(1);
            updateItems.store(0);
            expect.store(0);
            return;
        default:
            break;
    }
    // A Data chunk (any other code).
    if (waiting != kExpectData || code - kCmdData != chunkIndex.load()) return;
    accept();
    if (lastChunk.load() == 1) {
        chunkIndex.store(0);
        offset.store(0);
        expect.store(0);
        const int current = phase.load();
        if (current == kPhaseSendMcu)
            QueueCommandLocked(kCmdEndMcuData);
        else if (current == kPhaseSendDsp)
            QueueCommandLocked(kCmdEndDspData);
    } else if (chunkIndex.load() == kLastChunkOfBlock) {
        expect.store(kExpectBlockDone);
    } else {
        expect.store(0);
        offset.fetch_add(10);
        chunkIndex.fetch_add(1);
    }
}

bool CUpdateEngine::OnBlockDone() {
    if (chunkIndex.load() == kLastChunkOfBlock) {
        // BlockDone also stands for a lost acknowledgment of chunk 204; only then is that chunk
        // still at the front. Another command there was queued since and must not be lost.
        const auto& front = commandQueue_[0].bytes;
        const bool chunkAtFront = front[2] != 0 && front[5] == kCmdData + kLastChunkOfBlock;
        if (chunkAtFront && lastChunk.load() == 1) {
            // The image ended with a full block: the speaker stored its last chunk, so the
            // image is closed as that chunk's acknowledgment would have closed it. Otherwise
            // nothing more is sent and the update stalls. This holds even when the write of
            // that chunk was reported failed: a write that ran out of time may still arrive.
            expect.store(kExpectData);
            OnCommandAcknowledged(static_cast<std::uint8_t>(kCmdData + kLastChunkOfBlock));
            return true;
        }
        if (chunkAtFront)
            DequeueFrontLocked(QueueKind::Command);
        else
            connected.store(1);
        offset.fetch_add(8);
        countdown.store(0);
        retries.store(0);
        expect.store(kExpectBlockDone);
        chunkIndex.store(0);
    }
    if (expect.load() == kExpectBlockDone) {
        chunkIndex.store(0);
        expect.store(0);
        return true;
    }
    return offset.load() % kBlockSize != kBlockSize - kLastChunkBytes;
}

void CUpdateEngine::SendChecksum() {
    statusEvent.store(1);
    const int current = phase.load();
    if (current == kPhaseSendMcu) {
        QueueReportLocked(BuildChecksum(mcuSum.load()));
        phase.store(kPhaseVerifyMcu);
    } else if (current == kPhaseSendDsp) {
        QueueReportLocked(BuildChecksum(dspSum.load()));
        phase.store(kPhaseVerifyDsp);
    }
}

void CUpdateEngine::BeginSlaveProgramming(int newPhase, std::uint8_t command) {
    expect.store(0);
    updateProgress.store(0);
    slaveStarted.store(1);
    countdown.store(0);
    retries.store(0);
    slaveWatchdog.store(15);
    phase.store(newPhase);
    QueueCommandLocked(command);
}

void CUpdateEngine::CountFailure(std::atomic<int>& counter) {
    // Past the limit the update is over, whatever the speaker does next: a later success must
    // not reach Finish before the supervisor has stopped the run.
    if (counter.fetch_add(1) + 1 > kFailureLimit) allowFinish.store(0);
}

void CUpdateEngine::OnVerifyResult(std::uint8_t subCode) {
    const int current = phase.load();
    if (subCode == kVerifyMismatch) {
        const bool prepared = PrepareImages();
        if (current == kPhaseVerifyMcu) {
            CountFailure(mcuVerifyFailures);
            mcuVerified.store(0);
            if (prepared) QueueCommandLocked(kCmdBeginMcuData);
        } else if (current == kPhaseVerifyDsp) {
            CountFailure(dspVerifyFailures);
            dspVerified.store(0);
            if (prepared) QueueCommandLocked(kCmdBeginDspData);
        }
        return;
    }
    if (subCode != kVerifyOk) return;
    if (current == kPhaseVerifyMcu) {
        if (updateItems.load() != kItemsMcu)
            QueueCommandLocked(kCmdBeginDspData);
        else
            BeginSlaveProgramming(kPhaseSlaveMcu, kCmdProgramSlaveMcu);
    } else if (current == kPhaseVerifyDsp) {
        if (updateItems.load() == kItemsDsp)
            BeginSlaveProgramming(kPhaseSlaveDsp, kCmdProgramSlaveDsp);
        else
            BeginSlaveProgramming(kPhaseSlaveMcu, kCmdProgramSlaveMcu);
    }
}

void CUpdateEngine::OnSlaveProgress(std::uint8_t subCode, std::uint8_t status) {
    const int current = phase.load();
    if (subCode == kSlaveSubMcu && current == kPhaseSlaveMcu) {
        if (status == kSlaveDone) {
            statusEvent.store(1);
            if (updateItems.load() == kItemsMcu) {
                updateProgress.store(1000);
                if (allowFinish.load()) QueueCommandLocked(kCmdFinish);
            } else {
                offset.store(0);
                phase.store(kPhaseSlaveDsp);
                QueueCommandLocked(kCmdProgramSlaveDsp);
            }
        } else if (status == kSlaveFailed) {
            CountFailure(slaveMcuFailures);
            statusEvent.store(1);
            slaveMcuOk.store(0);
            BeginSlaveProgramming(kPhaseSlaveMcu, kCmdProgramSlaveMcu);
        } else {
            slaveWatchdog.store(15);
            offset.store(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{status} * kBlockSize, mcuLength.load())));
        }
    } else if (subCode == kSlaveSubDsp && current == kPhaseSlaveDsp) {
        if (status == kSlaveDone) {
            statusEvent.store(1);
            updateProgress.store(1000);
            if (allowFinish.load()) QueueCommandLocked(kCmdFinish);
        } else if (status == kSlaveFailed) {
            CountFailure(slaveDspFailures);
            statusEvent.store(1);
            slaveDspOk.store(0);
            offset.store(0);
            phase.store(kPhaseSlaveDsp);
            QueueCommandLocked(kCmdProgramSlaveDsp);
        } else {
            slaveWatchdog.store(15);
            offset.store(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{status} * kBlockSize, dspLength.load())));
        }
    }
}

void CUpdateEngine::ComputeProgress() {
    std::lock_guard<std::mutex> guard(engineLock);
    // 64-bit products: the same results, without a wrap for images above 4 MB.
    const std::uint64_t lm = mcuLength.load();
    const std::uint64_t ld = dspLength.load();
    const std::uint64_t at = offset.load();
    const int items = updateItems.load();
    const int current = phase.load();
    std::int64_t progress = updateProgress.load();
    auto share = [&](std::uint64_t done, std::uint64_t total) {
        if (total != 0) progress = static_cast<std::int64_t>(done * 1000 / total);
    };
    if (items == kItemsMcu && (current == kPhaseSendMcu || current == kPhaseSlaveMcu)) {
        share(at, lm);
    } else if (items == kItemsDsp && (current == kPhaseSendDsp || current == kPhaseSlaveDsp)) {
        share(at, ld);
    } else if (items == kItemsBoth) {
        if (current == kPhaseSendMcu || current == kPhaseSlaveMcu)
            share(at, lm + ld);
        else if (current == kPhaseSendDsp)
            share(lm + at, lm + ld);
        else if (current == kPhaseSlaveDsp) {
            if (at >= lm + ld)
                progress = 1000;
            else
                share(lm + at, lm + ld);
        }
    }
    progressRefresh.store(5);
    updateProgress.store(static_cast<int>(std::min<std::int64_t>(progress, 1000)));
}

}  // namespace tarn
