// Feeds sequences of input reports to the engine's receive path, from a state chosen by the
// first bytes, so that every reply handler runs on hostile frames.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/engine_probe.h"
#include "usb/update_engine.h"

namespace {

// Offers no devices and refuses to open or monitor any, so the engine runs without hardware.
class NoDevices : public tarn::HidBackend {
  public:
    std::vector<tarn::HidInterfaceInfo> Enumerate() override { return {}; }
    std::unique_ptr<tarn::HidConnection> Open(const tarn::HidInterfaceInfo&) override {
        return nullptr;
    }
    bool StartMonitor(ChangeHandler) override { return false; }
    void StopMonitor() override {}
};

// Built once per process, since writing the image files for every input would be slow. The sizes,
// 5000 and 10 bytes, match the lengths stored in the engine below.
struct Setup {
    Setup() {
        char pattern[] = "/tmp/tarn-fuzz-XXXXXX";
        folder = mkdtemp(pattern);
        mcu = folder + "/mcu.bin";
        std::ofstream(mcu, std::ios::binary) << std::string(5000, '\x11');
        dsp = folder + "/dsp.bin";
        std::ofstream(dsp, std::ios::binary) << std::string(10, '\x22');
        engine = std::make_unique<tarn::CUpdateEngine>(std::make_shared<NoDevices>(), clock);
    }
    tarn::Clock clock;
    std::string folder, mcu, dsp;
    std::unique_ptr<tarn::CUpdateEngine> engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    tarn::CUpdateEngine& engine = *setup.engine;
    using tarn::EngineProbe;
    // Comes before the size check, so that each input starts from a reset engine.
    engine.EngineReset();
    if (size < 6) return 0;
    // The top bit of the first byte picks a missing MCU image, which exercises the failure to read
    // it; the low two bits choose the update items.
    engine.SetImagePaths(data[0] & 0x80 ? "/nonexistent/mcu" : setup.mcu, setup.dsp);
    EngineProbe::updateItems(engine).store(data[0] & 3);
    EngineProbe::phase(engine).store(data[1] % 7);
    EngineProbe::expect(engine).store(data[2]);
    EngineProbe::chunkIndex(engine).store(data[3] % 205);
    EngineProbe::started(engine).store(data[4] & 1);
    EngineProbe::allowFinish(engine).store((data[4] >> 1) & 1);
    // Gives 0 to 2550: within the MCU image, but often past the end of the 10-byte DSP image.
    EngineProbe::offset(engine).store(data[5] * 10u);
    EngineProbe::mcuLength(engine).store(5000);
    EngineProbe::dspLength(engine).store(10);
    std::size_t at = 6;
    // A length byte of 50 gives 50 % 49 = 1 byte of report. The length is also cut to what is
    // left, and is 0 when the length byte is the last. Each round advances by at least one, so the
    // loop ends.
    while (at < size) {
        // Each report: one length byte (up to 48, beyond the 32-byte buffer), then the report.
        const std::size_t length = std::min<std::size_t>(data[at] % 49, size - at - 1);
        engine.OnHidReport(data + at + 1, length);
        at += 1 + length;
        engine.ComputeProgress();
    }
    return 0;
}
