/*
 * Stands in for HID hardware: a test queues input reports and sets failure switches on one side,
 * while the code under test opens, reads and writes on the other. Both sides meet in one Shared
 * block, owned jointly by the backend and the connections it opens and guarded by its mutex, so a
 * test can change the behaviour while another thread is reading. Reads take reports from the front
 * of the queue, and accepted writes are appended to a record. The free functions at the end build
 * the listed interface and well-formed input reports.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "usb/hid_backend.h"
#include "usb/report_protocol.h"

namespace tarn::testing {

// A HID backend under the test's control: the interfaces it lists, the input reports the open
// device delivers, and a record of every report written to it.
class FakeHidBackend : public HidBackend {
  public:
    struct Shared {
        std::mutex mutex;
        std::deque<std::vector<std::uint8_t>> input;
        std::vector<Report> written;
        bool writesFail = false;
        bool opensFail = false;  // listed but not openable, as without access rights
        bool readsFail = false;
        std::string failure;  // the system's words for a failed open, read or write
        int opens = 0;
    };

    std::vector<HidInterfaceInfo> interfaces;  // set before use

    std::vector<HidInterfaceInfo> Enumerate() override {
        std::lock_guard<std::mutex> guard(shared->mutex);
        return interfaces;
    }

    // The attempt is counted and its path kept before the failure switch is looked at, so a
    // refused open also shows up in `opens` and `lastOpenedPath`.
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& info) override {
        std::lock_guard<std::mutex> guard(shared->mutex);
        ++shared->opens;
        lastOpenedPath = info.path;
        if (shared->opensFail) return nullptr;
        return std::make_unique<Connection>(shared);
    }

    std::string LastOpenError() const override {
        std::lock_guard<std::mutex> guard(shared->mutex);
        return shared->opensFail ? shared->failure : std::string();
    }

    bool StartMonitor(ChangeHandler h) override {
        handler = std::move(h);
        return true;
    }
    void StopMonitor() override { handler = nullptr; }

    // The report is queued at whatever length it has, which lets a test send one longer than the
    // reader's buffer.
    void Deliver(std::vector<std::uint8_t> report) {
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->input.push_back(std::move(report));
    }
    // Returns a copy of the whole record, which nothing here shortens, so a caller can keep its
    // own index of what it has already seen.
    std::vector<Report> Written() {
        std::lock_guard<std::mutex> guard(shared->mutex);
        return shared->written;
    }
    void SetInterfaces(std::vector<HidInterfaceInfo> list) {
        std::lock_guard<std::mutex> guard(shared->mutex);
        interfaces = std::move(list);
    }

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    ChangeHandler handler;
    std::string lastOpenedPath;

  private:
    class Connection : public HidConnection {
      public:
        explicit Connection(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        int Read(std::uint8_t* buffer, std::size_t capacity, int) override {
            {
                std::lock_guard<std::mutex> guard(shared_->mutex);
                // Checked before the queue, so reports already waiting stay there while reads
                // fail. The failure returns at once, without the pause below.
                if (shared_->readsFail) return -1;
                if (!shared_->input.empty()) {
                    auto report = std::move(shared_->input.front());
                    shared_->input.pop_front();
                    // One read takes one report: with a 32-byte buffer a 40-byte report gives 32
                    // bytes, and the other 8 are lost with the popped entry.
                    std::size_t n = std::min(capacity, report.size());
                    std::copy_n(report.begin(), n, buffer);
                    return static_cast<int>(n);
                }
            }
            // The pause stands in for the ignored timeout and keeps a read loop from spinning. It
            // comes after the guard's scope has ended, so Deliver and Written can take the mutex
            // meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        }
        bool Write(const std::uint8_t* report, std::size_t length, int) override {
            std::lock_guard<std::mutex> guard(shared_->mutex);
            // A write of any other length fails just as a broken device does, and neither leaves a
            // trace in `written`.
            if (shared_->writesFail || length != kReportSize) return false;
            Report copy{};
            std::copy_n(report, kReportSize, copy.begin());
            shared_->written.push_back(copy);
            return true;
        }
        std::string LastError() const override {
            std::lock_guard<std::mutex> guard(shared_->mutex);
            return shared_->failure;
        }

      private:
        std::shared_ptr<Shared> shared_;
    };
};

// The speaker's HID interface as a fake backend lists it.
inline HidInterfaceInfo SpeakerInterface(const std::string& path = "speaker") {
    return {kSpeakerVendorId, kSpeakerProductId, path};
}

// An input report carrying `stream` bytes (byte 0 = report id 0, byte 1 = count).
inline std::vector<std::uint8_t> InputReport(const std::vector<std::uint8_t>& stream) {
    // The stream must fit in kReportSize - 2 bytes, since the copy has no bound of its own. A
    // 3-byte stream sets byte 1 to 3 and fills bytes 2 to 4; the rest stays zero.
    std::vector<std::uint8_t> report(kReportSize, 0);
    report[1] = static_cast<std::uint8_t>(stream.size());
    std::copy(stream.begin(), stream.end(), report.begin() + 2);
    return report;
}

// The input report of one reply frame with its prefix.
inline std::vector<std::uint8_t> ReplyReport(std::uint8_t code,
                                             std::vector<std::uint8_t> payload = {}) {
    // The result is dereferenced unchecked, so the payload must be one that BuildReplyStream can
    // frame.
    auto frame = *BuildReplyStream(code, payload.data(), payload.size());
    return InputReport(
        std::vector<std::uint8_t>(frame.bytes.begin(), frame.bytes.begin() + frame.size));
}

}  // namespace tarn::testing
