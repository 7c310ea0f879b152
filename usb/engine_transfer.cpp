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

// The same for bytes held in memory.
bool SumBytes(const ImageBytes& image, std::uint32_t& length, std::uint32_t& sum) {
    if (!image || image->size() > 0xFFFFFFFFu) return false;
    std::uint32_t total = 0;
    for (std::uint8_t byte : *image) total += byte;
    length = static_cast<std::uint32_t>(image->size());
    sum = total;
    return true;
}

bool IsDataReport(const std::array<std::uint8_t, 20>& slot) {
    return slot[2] != 0 && slot[5] >= kCmdData;
}

}  // namespace

bool CUpdateEngine::PrepareImages() {
    mcuSum_.store(0);
    dspSum_.store(0);
    const int items = updateItems_.load();
    std::uint32_t length = 0;
    std::uint32_t sum = 0;
    auto sumImage = [&](const ImageBytes& image, const std::string& path) {
        return image ? SumBytes(image, length, sum) : SumFile(path, length, sum);
    };
    if (items & kItemsMcu) {
        if (!sumImage(mcuImage_, mcuPath_)) {
            imageError_.store(1);
            return false;
        }
        mcuLength_.store(length);
        mcuSum_.store(sum);
    }
    if (items & kItemsDsp) {
        if (!sumImage(dspImage_, dspPath_)) {
            imageError_.store(1);
            return false;
        }
        dspLength_.store(length);
        dspSum_.store(sum);
    }
    return true;
}

bool CUpdateEngine::ReadChunk(std::uint32_t count) {
    const int current = phase_.load();
    const std::string& path = current == kPhaseSendMcu ? mcuPath_ : dspPath_;
    const std::uint32_t length = current == kPhaseSendMcu ? mcuLength_.load() : dspLength_.load();
    chunkBuffer_.fill(0);
    if (const ImageBytes& image = current == kPhaseSendMcu ? mcuImage_ : dspImage_) {
        const std::uint64_t at = offset_.load();
        const bool ok =
            count <= chunkBuffer_.size() && image->size() == length && at + count <= image->size();
        if (ok)
            std::copy_n(image->begin() + static_cast<std::ptrdiff_t>(at), count,
                        chunkBuffer_.begin());
        else
            imageError_.store(1);
        return ok;
    }
    std::ifstream in(path, std::ios::binary);
    bool ok = static_cast<bool>(in);
    if (ok) {
        // A file that changed its length since it was summed would be sent short or mixed.
        in.seekg(0, std::ios::end);
        ok = in.tellg() == static_cast<std::streamoff>(length);
    }
    if (ok && count > 0) {
        in.seekg(offset_.load());
        in.read(reinterpret_cast<char*>(chunkBuffer_.data()), count);
        ok = in.gcount() == static_cast<std::streamsize>(count);
    }
    if (!ok) imageError_.store(1);
    return ok;
}

void CUpdateEngine::BuildNextChunk() {
    // Nothing after the image's last chunk: while End...Data waits for its acknowledgment the
    // offset reads 0 again, and chunk 0 must not go out a second time.
    if (imageError_.load() || lastChunk_.load()) return;
    // One chunk at a time: a chunk still queued (unacknowledged) is not queued again.
    for (const CommandSlot& slot : commandQueue_)
        if (IsDataReport(slot.bytes)) return;
    const std::uint32_t position = offset_.load();
    const int index = chunkIndex_.load();
    if (static_cast<int>((position % kBlockSize) / 10) != index) return;
    const int current = phase_.load();
    if (current != kPhaseSendMcu && current != kPhaseSendDsp) return;
    const std::int64_t length = current == kPhaseSendMcu ? mcuLength_.load() : dspLength_.load();
    const std::int64_t blockStart = position - position % kBlockSize;
    std::uint32_t count = 10;
    if (length - blockStart > kBlockSize) {
        count = index == kLastChunkOfBlock ? 8 : 10;
    } else {
        const std::int64_t remaining = length - position;
        if (remaining <= 10) {
            count = static_cast<std::uint32_t>(std::max<std::int64_t>(remaining, 0));
            lastChunk_.store(1);
        }
    }
    if (!ReadChunk(count)) return;
    auto report =
        BuildCommandReport(static_cast<std::uint8_t>(kCmdData + index), chunkBuffer_.data(), count);
    if (report) QueueReportLocked(*report);
}

void CUpdateEngine::OnReady() {
    if (started_.load() != 0 || updateItems_.load() == 0) return;
    const bool prepared = PrepareImages();
    started_.store(1);
    if (!prepared) return;
    QueueCommandLocked(updateItems_.load() == kItemsDsp ? kCmdBeginDspData : kCmdBeginMcuData);
}

void CUpdateEngine::OnCommandAcknowledged(std::uint8_t code) {
    const int waiting = expect_.load();
    auto accept = [&] {
        DequeueFrontLocked(QueueKind::Command);
        countdown_.store(0);
        retries_.store(0);
    };
    auto beginImage = [&](int newPhase) {
        accept();
        expect_.store(0);
        chunkIndex_.store(0);
        offset_.store(0);
        phase_.store(newPhase);
        lastChunk_.store(0);
    };
    switch (code) {
        case kCmdStartUpdate:
            if (waiting != code) return;
            accept();
            progressRefresh_.store(2);
            expect_.store(0);
            return;
        case kCmdQueryVersions:
        case kCmdChecksum:
        case kCmdProgramSlaveMcu:
        case kCmdProgramSlaveDsp:
        case kCmdQuerySlave:
            if (waiting != code) return;
            accept();
            expect_.store(0);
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
            expect_.store(0);
            SendChecksum();
            return;
        case kCmdFinish:
            if (waiting != code) return;
            accept();
            finished_.store(1);
            updateItems_.store(0);
            expect_.store(0);
            return;
        default:
            break;
    }
    // A Data chunk (any other code).
    if (waiting != kExpectData || code - kCmdData != chunkIndex_.load()) return;
    accept();
    if (lastChunk_.load() == 1) {
        chunkIndex_.store(0);
        offset_.store(0);
        expect_.store(0);
        const int current = phase_.load();
        if (current == kPhaseSendMcu)
            QueueCommandLocked(kCmdEndMcuData);
        else if (current == kPhaseSendDsp)
            QueueCommandLocked(kCmdEndDspData);
    } else if (chunkIndex_.load() == kLastChunkOfBlock) {
        expect_.store(kExpectBlockDone);
    } else {
        expect_.store(0);
        offset_.fetch_add(10);
        chunkIndex_.fetch_add(1);
    }
}

bool CUpdateEngine::OnBlockDone() {
    if (chunkIndex_.load() == kLastChunkOfBlock) {
        // BlockDone also stands for a lost acknowledgment of chunk 204; only then is that chunk
        // still at the front. Another command there was queued since and must not be lost.
        const auto& front = commandQueue_[0].bytes;
        const bool chunkAtFront = front[2] != 0 && front[5] == kCmdData + kLastChunkOfBlock;
        if (chunkAtFront && lastChunk_.load() == 1) {
            // The image ended with a full block: the speaker stored its last chunk, so the
            // image is closed as that chunk's acknowledgment would have closed it. Otherwise
            // nothing more is sent and the update stalls. This holds even when the write of
            // that chunk was reported failed: a write that ran out of time may still arrive.
            expect_.store(kExpectData);
            OnCommandAcknowledged(static_cast<std::uint8_t>(kCmdData + kLastChunkOfBlock));
            return true;
        }
        if (chunkAtFront)
            DequeueFrontLocked(QueueKind::Command);
        else
            connected_.store(1);
        offset_.fetch_add(8);
        countdown_.store(0);
        retries_.store(0);
        expect_.store(kExpectBlockDone);
        chunkIndex_.store(0);
    }
    if (expect_.load() == kExpectBlockDone) {
        chunkIndex_.store(0);
        expect_.store(0);
        return true;
    }
    return offset_.load() % kBlockSize != kBlockSize - kLastChunkBytes;
}

void CUpdateEngine::SendChecksum() {
    statusEvent_.store(1);
    const int current = phase_.load();
    if (current == kPhaseSendMcu) {
        QueueReportLocked(BuildChecksum(mcuSum_.load()));
        phase_.store(kPhaseVerifyMcu);
    } else if (current == kPhaseSendDsp) {
        QueueReportLocked(BuildChecksum(dspSum_.load()));
        phase_.store(kPhaseVerifyDsp);
    }
}

void CUpdateEngine::BeginSlaveProgramming(int newPhase, std::uint8_t command) {
    expect_.store(0);
    updateProgress_.store(0);
    slaveStarted_.store(1);
    countdown_.store(0);
    retries_.store(0);
    slaveWatchdog_.store(15);
    phase_.store(newPhase);
    QueueCommandLocked(command);
}

void CUpdateEngine::CountFailure(std::atomic<int>& counter) {
    // Past the limit the update is over, whatever the speaker does next: a later success must
    // not reach Finish before the supervisor has stopped the run.
    if (counter.fetch_add(1) + 1 > kFailureLimit) allowFinish_.store(0);
}

void CUpdateEngine::OnVerifyResult(std::uint8_t subCode) {
    const int current = phase_.load();
    if (subCode == kVerifyMismatch) {
        const bool prepared = PrepareImages();
        if (current == kPhaseVerifyMcu) {
            CountFailure(mcuVerifyFailures_);
            mcuVerified_.store(0);
            if (prepared) QueueCommandLocked(kCmdBeginMcuData);
        } else if (current == kPhaseVerifyDsp) {
            CountFailure(dspVerifyFailures_);
            dspVerified_.store(0);
            if (prepared) QueueCommandLocked(kCmdBeginDspData);
        }
        return;
    }
    if (subCode != kVerifyOk) return;
    if (current == kPhaseVerifyMcu) {
        if (updateItems_.load() != kItemsMcu)
            QueueCommandLocked(kCmdBeginDspData);
        else
            BeginSlaveProgramming(kPhaseSlaveMcu, kCmdProgramSlaveMcu);
    } else if (current == kPhaseVerifyDsp) {
        if (updateItems_.load() == kItemsDsp)
            BeginSlaveProgramming(kPhaseSlaveDsp, kCmdProgramSlaveDsp);
        else
            BeginSlaveProgramming(kPhaseSlaveMcu, kCmdProgramSlaveMcu);
    }
}

void CUpdateEngine::OnSlaveProgress(std::uint8_t subCode, std::uint8_t status) {
    const int current = phase_.load();
    if (subCode == kSlaveSubMcu && current == kPhaseSlaveMcu) {
        if (status == kSlaveDone) {
            statusEvent_.store(1);
            if (updateItems_.load() == kItemsMcu) {
                updateProgress_.store(1000);
                if (allowFinish_.load()) QueueCommandLocked(kCmdFinish);
            } else {
                offset_.store(0);
                phase_.store(kPhaseSlaveDsp);
                QueueCommandLocked(kCmdProgramSlaveDsp);
            }
        } else if (status == kSlaveFailed) {
            CountFailure(slaveMcuFailures_);
            statusEvent_.store(1);
            slaveMcuOk_.store(0);
            BeginSlaveProgramming(kPhaseSlaveMcu, kCmdProgramSlaveMcu);
        } else {
            slaveWatchdog_.store(15);
            offset_.store(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{status} * kBlockSize, mcuLength_.load())));
        }
    } else if (subCode == kSlaveSubDsp && current == kPhaseSlaveDsp) {
        if (status == kSlaveDone) {
            statusEvent_.store(1);
            updateProgress_.store(1000);
            if (allowFinish_.load()) QueueCommandLocked(kCmdFinish);
        } else if (status == kSlaveFailed) {
            CountFailure(slaveDspFailures_);
            statusEvent_.store(1);
            slaveDspOk_.store(0);
            offset_.store(0);
            phase_.store(kPhaseSlaveDsp);
            QueueCommandLocked(kCmdProgramSlaveDsp);
        } else {
            slaveWatchdog_.store(15);
            offset_.store(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{status} * kBlockSize, dspLength_.load())));
        }
    }
}

void CUpdateEngine::ComputeProgress() {
    std::lock_guard<std::mutex> guard(engineLock_);
    // 64-bit products: the same results, without a wrap for images above 4 MB.
    const std::uint64_t lm = mcuLength_.load();
    const std::uint64_t ld = dspLength_.load();
    const std::uint64_t at = offset_.load();
    const int items = updateItems_.load();
    const int current = phase_.load();
    std::int64_t progress = updateProgress_.load();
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
    progressRefresh_.store(5);
    updateProgress_.store(static_cast<int>(std::min<std::int64_t>(progress, 1000)));
}

}  // namespace tarn
