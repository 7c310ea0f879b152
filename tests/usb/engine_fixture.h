#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/usb/fake_hid_backend.h"
#include "usb/update_engine.h"

namespace tarn::testing {

// An engine on a fake HID device whose sender the test steps by hand; the test plays the
// speaker by answering the reports written.
class EngineFixture : public ::testing::Test {
  public:
    void SetUp() override {
        backend->SetInterfaces({SpeakerInterface()});
        engine = std::make_unique<CUpdateEngine>(backend, clock);
        ASSERT_TRUE(engine->EngineStart(false));
    }

    void Reply(std::uint8_t code, std::vector<std::uint8_t> payload = {}) {
        auto report = ReplyReport(code, std::move(payload));
        engine->OnHidReport(report.data(), report.size());
    }
    void AckOf(std::uint8_t command) { Reply(kReplyAck, {0x00, command}); }

    // Steps the sender until it writes a report other than an acknowledgment; empty when it
    // writes nothing within `passes`.
    std::optional<Report> NextCommand(int passes = 2000) {
        for (int i = 0; i < passes; ++i) {
            engine->SenderPass();
            auto written = backend->Written();
            while (seen_ < written.size()) {
                Report report = written[seen_++];
                if (report[5] != kCmdAck) return report;
            }
        }
        return std::nullopt;
    }

    // Acknowledges the two queries every reset queues.
    void AnswerResetQueries() {
        for (int i = 0; i < 2; ++i) {
            auto query = NextCommand();
            ASSERT_TRUE(query);
            AckOf((*query)[5]);
        }
    }

    std::string WriteImage(const std::string& name, std::size_t size, unsigned seed = 7) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + seed * 17 + i / 7) & 0xFF);
        return folder.Write(name, bytes);
    }

    Clock clock{1000};
    std::shared_ptr<FakeHidBackend> backend = std::make_shared<FakeHidBackend>();
    std::unique_ptr<CUpdateEngine> engine;
    TempFolder folder;
    std::size_t seen_ = 0;
};

}  // namespace tarn::testing
