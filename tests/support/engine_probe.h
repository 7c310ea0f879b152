#pragma once

#include <atomic>
#include <cstdint>

#include "usb/update_engine.h"

namespace tarn {

// Reaches the engine's private fields, for tests and fuzz targets that put the engine in a state
// mid-update (a phase, an offset, a pending command) without the exchange that leads there, or
// that set a flag the way its writer thread would.
struct EngineProbe {
    static std::atomic<int>& connected(CUpdateEngine& e) { return e.connected_; }
    static std::atomic<int>& updateItems(CUpdateEngine& e) { return e.updateItems_; }
    static std::atomic<int>& allowFinish(CUpdateEngine& e) { return e.allowFinish_; }
    static std::atomic<int>& countdown(CUpdateEngine& e) { return e.countdown_; }
    static std::atomic<int>& failures(CUpdateEngine& e) { return e.failures_; }
    static std::atomic<int>& expect(CUpdateEngine& e) { return e.expect_; }
    static std::atomic<int>& started(CUpdateEngine& e) { return e.started_; }
    static std::atomic<int>& phase(CUpdateEngine& e) { return e.phase_; }
    static std::atomic<std::uint32_t>& mcuLength(CUpdateEngine& e) { return e.mcuLength_; }
    static std::atomic<std::uint32_t>& dspLength(CUpdateEngine& e) { return e.dspLength_; }
    static std::atomic<int>& chunkIndex(CUpdateEngine& e) { return e.chunkIndex_; }
    static std::atomic<std::uint32_t>& offset(CUpdateEngine& e) { return e.offset_; }
    static std::atomic<int>& progressRefresh(CUpdateEngine& e) { return e.progressRefresh_; }
    static std::atomic<int>& updateProgress(CUpdateEngine& e) { return e.updateProgress_; }
    static std::atomic<int>& statusEvent(CUpdateEngine& e) { return e.statusEvent_; }
};

}  // namespace tarn
