/*
 * Checks the host's side of the speaker update protocol by running the engine on a fake HID
 * device. Replies go in through OnHidReport and change the engine's state and its command and
 * acknowledgment queues; SenderPass then writes from those queues, and the tests compare what was
 * written. A reset queues two queries, which have to be acknowledged before an image transfer can
 * be followed command by command. EngineProbe sets internal fields directly, for example to end a
 * wait, because stepping the sender by hand does not run the countdown down. One test starts the
 * real sender, and the progress table runs on an engine that is never started.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/engine_probe.h"
#include "tests/usb/engine_fixture.h"

namespace tarn {
namespace {

using testing::EngineFixture;

// Byte 5 of a queued report is its command code. Whether the slot is in use is a separate
// question, which the tests answer with byte 2: it is 0 in an empty slot.
std::uint8_t CommandAt(const CUpdateEngine& engine, int slot) {
    return engine.CommandQueue()[static_cast<std::size_t>(slot)][5];
}

class ProtocolTest : public EngineFixture {};

TEST_F(ProtocolTest, VersionReportsKeepBytesThatCarryNoValue) {
    Reply(kReplyVersions, {1, 9, 9, 9, 9, 9, 9});
    // The first payload byte selects the master (1) or the slave (2); six version bytes follow.
    // 0xFF and 0xCF carry no value, so the third and fifth fields keep the 9 from the report
    // before.
    Reply(kReplyVersions, {1, 0x01, 0x02, 0xFF, 0x02, 0xCF, 0x05});
    EXPECT_EQ(engine->MasterVersions(), (SpeakerVersions{1, 2, 9, 2, 9, 5}));
    Reply(kReplyVersions, {2, 3, 0xCF, 4, 0xFF, 5, 6});
    // No earlier slave report exists, so the fields sent as 0xCF and 0xFF stay at their initial 0.
    EXPECT_EQ(engine->SlaveVersions(), (SpeakerVersions{3, 0, 4, 0, 5, 6}));
    Reply(kReplyVersions, {3, 7, 7, 7, 7, 7, 7});  // another sub-code: ignored
    EXPECT_EQ(engine->MasterVersions(), (SpeakerVersions{1, 2, 9, 2, 9, 5}));
    EXPECT_EQ(engine->masterVersionReports(), 2);
}

TEST_F(ProtocolTest, RepliesAreAcknowledgedFromCode2Up) {
    Reply(0x20);  // not a reply the host knows
    Reply(kReplyAck, {0x00, 0x55});
    Reply(kReplySlaveState, {1});
    auto acks = engine->AckQueue();
    // The acknowledged code sits in byte 7. Byte 8 is the checksum over bytes 4 to 7: 0x05 + 0x01
    // + 0x00 + 0x20 = 0x26.
    const std::array<std::uint8_t, 10> ack20 = {0x00, 0x07, 0xFF, 0x5A, 0x05,
                                                0x01, 0x00, 0x20, 0x26, 0x00};
    EXPECT_EQ(acks[0], ack20);
    // The Ack reply in between took no slot, so the slave state's acknowledgment lands in slot 1.
    EXPECT_EQ(acks[1][7], kReplySlaveState);
    EXPECT_EQ(acks[2][2], 0) << "an Ack reply is not acknowledged";
    EXPECT_EQ(engine->slaveState(), 1);

    // A frame with a bad checksum is neither handled nor acknowledged.
    auto bad = testing::InputReport({0x07, 0xFF, 0xA5, 0x04, 0x05, 0x00, 0x00});
    // The bytes 0x04, 0x05 and 0x00 add up to 0x09, but the frame ends in 0x00.
    engine->OnHidReport(bad.data(), bad.size());
    EXPECT_EQ(engine->slaveState(), 1);
    EXPECT_EQ(engine->AckQueue()[2][2], 0);
}

TEST_F(ProtocolTest, FullQueuesOverwriteTheirThirdSlot) {
    // The reset queued QuerySlave and QueryVersions.
    engine->QueueCommand(kCmdStartUpdate);
    // StartUpdate took the third and last slot, so Finish replaces it while the two queries in
    // front stay untouched.
    engine->QueueCommand(kCmdFinish);
    EXPECT_EQ(CommandAt(*engine, 0), kCmdQuerySlave);
    EXPECT_EQ(CommandAt(*engine, 1), kCmdQueryVersions);
    EXPECT_EQ(CommandAt(*engine, 2), kCmdFinish);

    // A running wait is put in place so that the 0 checked below can only come from queueing the
    // acknowledgments.
    EngineProbe::countdown(*engine).store(30);
    for (std::uint8_t code : {0x20, 0x21, 0x22, 0x23}) Reply(code);
    auto acks = engine->AckQueue();
    EXPECT_EQ(acks[0][7], 0x20);
    EXPECT_EQ(acks[1][7], 0x21);
    EXPECT_EQ(acks[2][7], 0x23);
    EXPECT_EQ(engine->countdown(), 0) << "queueing an acknowledgment frees the link";

    // Taking the front off moves the later commands up one slot and leaves the last slot empty.
    engine->DequeueFront(QueueKind::Command);
    EXPECT_EQ(CommandAt(*engine, 0), kCmdQueryVersions);
    EXPECT_EQ(engine->CommandQueue()[2][2], 0);
}

TEST_F(ProtocolTest, SenderWritesAcksFirstAndWaitsForTheMatchingAcknowledgment) {
    auto first = NextCommand();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[5], kCmdQuerySlave);
    EXPECT_EQ(engine->expect(), kCmdQuerySlave);
    EXPECT_EQ(engine->countdown(), 50);
    // The first write already counts as a try, so retries is 1 before anything is repeated.
    EXPECT_EQ(engine->retries(), 1);

    AckOf(kCmdQueryVersions);  // not the one outstanding
    EXPECT_EQ(CommandAt(*engine, 0), kCmdQuerySlave);
    // The matching acknowledgment takes the command off the queue and clears both the expected
    // code and the retry count, so the next command starts with a fresh count.
    AckOf(kCmdQuerySlave);
    EXPECT_EQ(CommandAt(*engine, 0), kCmdQueryVersions);
    EXPECT_EQ(engine->expect(), 0);
    EXPECT_EQ(engine->retries(), 0);

    // A reply's acknowledgment goes out before the next command.
    Reply(kReplySlaveState, {0});
    // A single pass is enough to show the order: QueryVersions is waiting in the command queue,
    // yet the acknowledgment is what gets written.
    engine->SenderPass();
    EXPECT_EQ(backend->Written().back()[5], kCmdAck);
    EXPECT_EQ(backend->Written().back()[7], kReplySlaveState);

    // A command nobody acknowledges is written again when its countdown runs out, later each time.
    auto query = NextCommand();
    ASSERT_TRUE(query);
    // Passes do not run the countdown down, so the test ends the wait itself. The first write
    // waited 50; the second sets 55.
    EngineProbe::countdown(*engine).store(0);
    auto again = NextCommand();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *query);
    EXPECT_EQ(engine->retries(), 2);
    EXPECT_EQ(engine->countdown(), 55);
}

TEST_F(ProtocolTest, StartingARunningEngineStartsItAfresh) {
    // The fixture's start ran no sender; these two do. The second ends the first's sender and
    // link instead of ending the process.
    const int opensBefore = backend->shared->opens;
    ASSERT_TRUE(engine->EngineStart());
    const int opensAfterFirst = backend->shared->opens;
    ASSERT_TRUE(engine->EngineStart());
    // Compares how many opens each start caused, so the test does not depend on how many opens one
    // start makes.
    EXPECT_EQ(backend->shared->opens - opensAfterFirst, opensAfterFirst - opensBefore)
        << "the second start opens the link as the first did";
    EXPECT_TRUE(engine->connected());
    // The sender now runs on its own, so the test polls for its output. The ten seconds only limit
    // how long a failing run takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto wrote = [&] {
        for (const Report& report : backend->Written())
            if (report[5] == kCmdQuerySlave) return true;
        return false;
    };
    while (!wrote() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(wrote()) << "the new sender writes the reset's queries";
    engine->EngineStop();
}

TEST_F(ProtocolTest, FailedWritesLeadToAReconnect) {
    backend->shared->writesFail = true;
    const int opensBefore = backend->shared->opens;
    // Stops at the first reopening; the bound of 100 passes ends the loop if none ever comes. Only
    // writes fail here, so the new open succeeds and the engine is connected again.
    for (int i = 0; i < 100 && backend->shared->opens == opensBefore; ++i) engine->SenderPass();
    EXPECT_EQ(engine->failures(), 10)
        << "more than 30 failures reconnect and restart the count at 10";
    EXPECT_EQ(backend->shared->opens, opensBefore + 1);
    EXPECT_TRUE(engine->connected());
}

TEST_F(ProtocolTest, AListedSpeakerThatCannotBeOpenedIsTriedLikeAnAbsentOne) {
    // No access to the node yet: each try waits for the countdown (ten ticks of timer 1),
    // rather than failing and enumerating again on every pass.
    backend->shared->opensFail = true;
    engine->ScanForSpeaker();
    ASSERT_TRUE(engine->present());
    ASSERT_FALSE(engine->linkOpen());
    const int opensBefore = backend->shared->opens;
    // Clears what the scan may have counted, so the 1 below belongs to the passes alone.
    EngineProbe::failures(*engine).store(0);
    // The first pass counts one failure and sets the countdown to 50. Nothing runs it down here,
    // so the other 199 passes must do nothing.
    for (int i = 0; i < 200; ++i) engine->SenderPass();
    EXPECT_EQ(engine->failures(), 1);
    EXPECT_EQ(engine->countdown(), 50);
    EXPECT_EQ(backend->shared->opens, opensBefore);
    EXPECT_TRUE(backend->Written().empty());
}

TEST_F(ProtocolTest, SlaveProgressAndReadyFollowTheirTables) {
    EngineProbe::mcuLength(*engine).store(5000);
    EngineProbe::phase(*engine).store(kPhaseSlaveMcu);
    EngineProbe::updateItems(*engine).store(1);
    Reply(kReplySlaveProgress, {1, 3});
    // A block holds 2048 bytes, so three blocks would be 6144, more than the image's 5000.
    EXPECT_EQ(engine->offset(), 5000u) << "3 blocks, capped at the image length";
    EXPECT_EQ(engine->slaveWatchdog(), 15);
    Reply(kReplySlaveProgress, {2, 1});  // DSP progress while the MCU is programmed: nothing
    EXPECT_EQ(engine->offset(), 5000u);

    // Finish is not sent while finishing is not allowed.
    Reply(kReplySlaveProgress, {1, kSlaveDone});
    EXPECT_EQ(engine->updateProgress(), 1000);
    EXPECT_TRUE(engine->statusEvent());
    EXPECT_NE(CommandAt(*engine, 2), kCmdFinish);
    // Looks at all three slots, because a Finish could have been queued in any free one.
    for (int slot = 0; slot < 3; ++slot) EXPECT_NE(CommandAt(*engine, slot), kCmdFinish);

    // A Ready while started changes nothing but is acknowledged.
    EngineProbe::started(*engine).store(1);
    auto queueBefore = engine->CommandQueue();
    Reply(kReplyReady);
    EXPECT_EQ(engine->CommandQueue(), queueBefore);
    EXPECT_EQ(engine->AckQueue()[2][7] + engine->AckQueue()[1][7] + engine->AckQueue()[0][7] > 0,
              true);
}

TEST_F(ProtocolTest, VerificationFailuresAreCountedAndTheImageSentAgain) {
    const std::string mcu = WriteImage("mcu.bin", 3000);
    const std::string dsp = WriteImage("dsp.bin", 1000);
    engine->SetImagePaths(mcu, dsp);
    EngineProbe::updateItems(*engine).store(3);
    struct Case {
        int phase;
        // Pointers to members let one loop check the MCU and the DSP fields of the same struct.
        int ImageChecks::*counter;
        bool ImageChecks::*ok;
        std::uint8_t again;
    } cases[] = {
        {kPhaseVerifyMcu, &ImageChecks::mcuFailures, &ImageChecks::mcuOk, kCmdBeginMcuData},
        {kPhaseVerifyDsp, &ImageChecks::dspFailures, &ImageChecks::dspOk, kCmdBeginDspData},
    };
    for (const Case& c : cases) {
        for (int i = 1; i <= 4; ++i) {
            // Emptying the queue makes the new Begin command land in slot 0, where it is checked;
            // otherwise the reset's queries or the previous round's command would be in front.
            engine->ClearCommandQueue();
            EngineProbe::phase(*engine).store(c.phase);
            Reply(kReplyVerifyResult, {kVerifyMismatch});
            const ImageChecks checks = engine->Checks(Checker::Master);
            // The count goes up with each mismatch, and the fourth still leads to another sending
            // of the image.
            EXPECT_EQ(checks.*(c.counter), i);
            EXPECT_FALSE(checks.*(c.ok));
            EXPECT_EQ(CommandAt(*engine, 0), c.again);
        }
    }
    // The test sets no lengths itself: 3000 and 1000 are the sizes of the two files.
    EXPECT_EQ(engine->mcuLength(), 3000u);
    EXPECT_EQ(engine->dspLength(), 1000u);
}

// --- image transfer ---------------------------------------------------------------------

struct TransferLog {
    std::vector<std::pair<int, int>> chunks;  // index, length
    std::string bytes;
    int blockDones = 0;
    std::vector<std::uint8_t> commands;  // everything else written, in order
    std::optional<Report> checksum;
};

class TransferTest : public EngineFixture {
  protected:
    // Plays the speaker from StartUpdate's Ready until the host writes `stopCode`.
    TransferLog Serve(int items, std::uint8_t stopCode, std::size_t imageSize) {
        TransferLog log;
        // Bit 1 of `items` selects the MCU image and bit 2 the DSP image, so 3 means both. These
        // fields are set before Ready, which starts the transfer.
        EngineProbe::updateItems(*engine).store(items);
        EngineProbe::allowFinish(*engine).store(1);
        Reply(kReplyReady);
        // Ends at `stopCode`, or when the host writes no further command within the passes
        // NextCommand allows.
        while (auto report = NextCommand()) {
            const std::uint8_t code = (*report)[5];
            // Codes from kCmdData up carry image data, and the distance from kCmdData is the
            // chunk's index within its block. The length byte counts three bytes more than the
            // data, so a chunk of 10 bytes has 13 there.
            if (code >= kCmdData) {
                const int length = (*report)[4] - 3;
                log.chunks.emplace_back(code - kCmdData, length);
                log.bytes.append(reinterpret_cast<const char*>(report->data()) + 6,
                                 static_cast<std::size_t>(length));
                // Stopping before the acknowledgment leaves the chunk written but still
                // outstanding, which is the state several tests start from.
                if (code == stopCode) break;
                AckOf(code);
                // The master reports a stored block; the image's own end needs no report.
                if (code - kCmdData == kLastChunkOfBlock && length == 8 &&
                    log.bytes.size() < imageSize) {
                    ++log.blockDones;
                    // After the last chunk of a block the engine waits for this report and sends
                    // no further data until it comes.
                    Reply(kReplyBlockDone);
                }
                continue;
            }
            log.commands.push_back(code);
            if (code == kCmdChecksum) log.checksum = *report;
            if (code == stopCode) break;
            AckOf(code);
        }
        return log;
    }
};

TEST_F(TransferTest, ImagesAreCutIntoBlocksOfChunks) {
    // A full block is 204 chunks of 10 bytes and one of 8, together 2048. So 5000 bytes make two
    // blocks and 904 bytes more: 90 full chunks and a last one of 4 bytes at index 90. An empty
    // image still sends one chunk of length 0.
    struct Case {
        std::size_t size;
        std::size_t chunks;
        int blockDones;
        std::pair<int, int> last;
    } cases[] = {
        {5000, 205 + 205 + 91, 2, {90, 4}},
        {4096, 205 + 205, 1, {204, 8}},
        {10, 1, 0, {0, 10}},
        {0, 1, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        engine->EngineReset();
        // The reset's two queries must be off the queue first, or they would show up in the log of
        // commands compared below.
        AnswerResetQueries();
        const std::string path = WriteImage("mcu" + std::to_string(c.size), c.size);
        engine->SetImagePaths(path, "");
        TransferLog log = Serve(1, kCmdChecksum, c.size);
        EXPECT_EQ(log.bytes, testing::ReadFile(path));
        EXPECT_EQ(log.chunks.size(), c.chunks);
        EXPECT_EQ(log.blockDones, c.blockDones);
        ASSERT_FALSE(log.chunks.empty());
        EXPECT_EQ(log.chunks.back(), c.last);
        for (std::size_t i = 0; i < log.chunks.size(); ++i)
            if (log.chunks[i].first == kLastChunkOfBlock) {
                EXPECT_EQ(log.chunks[i].second, 8);
            }
        EXPECT_EQ(log.commands,
                  (std::vector<std::uint8_t>{kCmdBeginMcuData, kCmdEndMcuData, kCmdChecksum}));
        ASSERT_TRUE(log.checksum);
        std::uint32_t sum = 0;
        // char may be signed, so without the cast a byte of 0xFF could add -1 instead of 255.
        for (char byte : log.bytes) sum += static_cast<unsigned char>(byte);
        const Report& r = *log.checksum;
        // The checksum command carries the byte sum in four bytes, highest first.
        EXPECT_EQ(static_cast<std::uint32_t>(r[6] << 24 | r[7] << 16 | r[8] << 8 | r[9]), sum);
        EXPECT_EQ(engine->phase(), kPhaseVerifyMcu);
    }
}

TEST_F(TransferTest, AChunkAcknowledgmentMustMatchTheChunkIndex) {
    AnswerResetQueries();
    engine->SetImagePaths(WriteImage("mcu", 500), "");
    Serve(1, kCmdData + 8, 500);  // stops with chunk 8 written, unacknowledged
    EXPECT_EQ(engine->chunkIndex(), 8);
    // An acknowledgment for the chunk before, such as a late duplicate, must not move the transfer
    // on, or chunk 8 could be lost unnoticed.
    AckOf(kCmdData + 7);
    EXPECT_EQ(engine->chunkIndex(), 8);
    EXPECT_EQ(CommandAt(*engine, 0), kCmdData + 8);
    AckOf(kCmdData + 8);
    EXPECT_EQ(engine->chunkIndex(), 9);
    // Nine chunks of 10 bytes are now acknowledged, so the offset is 90.
    EXPECT_EQ(engine->offset(), 90u);
}

TEST_F(TransferTest, AWaitingCommandIsNotJoinedByAnotherChunk) {
    // While the sender waits for an acknowledgment (countdown between 1 and 40) it must not
    // queue image data again: neither the pending chunk nor chunk 0 after the image's end.
    struct Case {
        const char* name;
        std::uint8_t stopCode;
    } cases[] = {{"a chunk awaiting its acknowledgment", kCmdData + 5},
                 {"EndMcuData awaiting its acknowledgment", kCmdEndMcuData}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->EngineReset();
        AnswerResetQueries();
        // 95 bytes make ten chunks, indexes 0 to 9, so chunk 5 still has data after it that could
        // wrongly be queued.
        engine->SetImagePaths(WriteImage("mcu", 95), "");
        Serve(1, c.stopCode, 95);
        // Any value from 1 to 40 would do; the passes leave it as it is, so all twenty run inside
        // the wait.
        EngineProbe::countdown(*engine).store(30);
        for (int i = 0; i < 20; ++i) engine->SenderPass();
        auto queue = engine->CommandQueue();
        EXPECT_EQ(queue[0][5], c.stopCode);
        EXPECT_EQ(queue[1][2], 0) << "queued behind it: code " << int(queue[1][5]);
    }
}

TEST_F(TransferTest, BlockDoneKeepsACommandQueuedBehindTheBlock) {
    AnswerResetQueries();
    engine->SetImagePaths(WriteImage("mcu", 3000), "");
    Serve(1, kCmdData + kLastChunkOfBlock, 3000);
    AckOf(kCmdData + kLastChunkOfBlock);
    EXPECT_EQ(engine->expect(), kExpectBlockDone);
    // The acknowledgment already took chunk 204 off, so this query is at the front. BlockDone must
    // move the transfer to the next block without removing it.
    engine->QueueCommand(kCmdQuerySlave);
    Reply(kReplyBlockDone);
    EXPECT_EQ(CommandAt(*engine, 0), kCmdQuerySlave);
    EXPECT_EQ(engine->offset(), 2048u);
    EXPECT_EQ(engine->chunkIndex(), 0);
    EXPECT_EQ(engine->expect(), 0);

    // BlockDone standing in for a lost acknowledgment of chunk 204 takes that chunk off.
    engine->EngineReset();
    AnswerResetQueries();
    Serve(1, kCmdData + kLastChunkOfBlock, 3000);
    // This time chunk 204 is still at the front when BlockDone comes, so here the front does have
    // to go, or the stored chunk would be written again.
    Reply(kReplyBlockDone);
    EXPECT_EQ(engine->CommandQueue()[0][2], 0);
    EXPECT_EQ(engine->offset(), 2048u);
}

TEST_F(TransferTest, BlockDoneForTheImagesLastChunkEndsTheImage) {
    // A 4096-byte image ends with chunk 204 of its second block. When the speaker's BlockDone
    // arrives without an acknowledgment the engine took, the image is done: the speaker stored
    // the chunk. The acknowledgment may be lost, or come while the engine still counts the
    // chunk's write as failed (a write that ran out of time and reached the speaker late).
    struct Case {
        const char* name;
        bool writeReportedFailed;
    } cases[] = {{"acknowledgment lost", false}, {"write reported failed, delivered", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->EngineReset();
        AnswerResetQueries();
        const std::string path = WriteImage("mcu", 4096);
        engine->SetImagePaths(path, "");
        Serve(1, kCmdData + kLastChunkOfBlock, 4096);
        AckOf(kCmdData + kLastChunkOfBlock);
        Reply(kReplyBlockDone);
        // In the second case the loop stops one chunk early, at 203, so that the failing write can
        // be switched on before chunk 204 goes out.
        const std::uint8_t lastWritten =
            kCmdData + kLastChunkOfBlock - (c.writeReportedFailed ? 1 : 0);
        std::optional<Report> report;
        while ((report = NextCommand()) && (*report)[5] != lastWritten) AckOf((*report)[5]);
        ASSERT_TRUE(report) << "the second block's chunk was never written";
        if (c.writeReportedFailed) {
            backend->shared->writesFail = true;
            AckOf(lastWritten);
            engine->SenderPass();  // chunk 204 goes out; its write is reported failed
            backend->shared->writesFail = false;
            // A failed write leaves the chunk at the front of the queue, waiting to be written
            // again.
            ASSERT_EQ(CommandAt(*engine, 0), kCmdData + kLastChunkOfBlock);
            // The engine does not count the chunk as outstanding, so it does not take this
            // acknowledgment; only the BlockDone below can finish the image.
            AckOf(kCmdData + kLastChunkOfBlock);  // comes before the engine wrote it again
        }
        // Both cases meet here: the image's last chunk is still pending and its BlockDone is about
        // to arrive.
        ASSERT_TRUE(engine->lastChunk());

        Reply(kReplyBlockDone);
        EXPECT_EQ(engine->AckQueue()[0][7], kReplyBlockDone) << "BlockDone is acknowledged";
        report = NextCommand();
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)[5], kCmdEndMcuData);
        AckOf(kCmdEndMcuData);
        report = NextCommand();
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)[5], kCmdChecksum);
        EXPECT_EQ(engine->phase(), kPhaseVerifyMcu);
    }
}

TEST_F(TransferTest, UnreadableImagesStopTheTransferWithImageError) {
    struct Case {
        const char* name;
        std::function<void(TransferTest&, const std::string& path)> breakIt;
        std::uint8_t stopCode;  // the host writes this before the image is broken
    } cases[] = {
        {"missing at Ready",
         [](TransferTest&, const std::string& path) { std::filesystem::remove(path); }, 0},
        {"gone after a mismatch",
         [](TransferTest& t, const std::string& path) {
             // The file goes first, because the mismatch makes the engine turn to the image again
             // to resend it.
             std::filesystem::remove(path);
             t.Reply(kReplyVerifyResult, {kVerifyMismatch});
         },
         kCmdChecksum},
        {"cut short during the transfer",
         [](TransferTest&, const std::string& path) { std::filesystem::resize_file(path, 100); },
         kCmdData + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->EngineReset();
        AnswerResetQueries();
        const std::string path = WriteImage("image", 3000);
        engine->SetImagePaths(path, "");
        // Stop code 0 marks the case where the file is gone before the transfer starts, so Ready
        // itself must run into the error.
        if (c.stopCode == 0) {
            c.breakIt(*this, path);
            Serve(1, kCmdBeginMcuData, 3000);
        } else {
            Serve(1, c.stopCode, 3000);
            c.breakIt(*this, path);
            // Frees the sender from its wait, so that it would go on with the image if nothing
            // stopped it. In the cut file bytes 40 to 49 still exist, yet no further chunk may go
            // out.
            AckOf(c.stopCode);
        }
        // Nothing more of the image goes out: no further Data chunk and no new Begin.
        auto next = NextCommand(200);
        EXPECT_TRUE(engine->imageError());
        // Other commands may still be written; only image data and a new start of the MCU image
        // are ruled out.
        if (next) {
            EXPECT_TRUE((*next)[5] < kCmdData && (*next)[5] != kCmdBeginMcuData) << int((*next)[5]);
        }
    }
}

// Progress is in thousandths of the selected images. With both selected, a DSP phase counts the
// MCU image as done: (1000 + 250) * 1000 / 1500 gives 833, rounded down. An offset of 1500 would
// give 1666 and is capped at 1000. In the last row 2900000 * 1000 exceeds the largest signed
// 32-bit value.
TEST(ComputeProgressTest, FollowsTheTable) {
    struct Case {
        int items, phase;
        std::uint32_t lm, ld, offset;
        int before, expected;
    } cases[] = {
        {3, kPhaseSendDsp, 1000, 500, 500, 0, 1000},
        {3, kPhaseSendDsp, 1000, 500, 250, 0, 833},
        {3, kPhaseSendMcu, 1000, 500, 300, 0, 200},
        {3, kPhaseSlaveMcu, 1000, 500, 750, 0, 500},
        {3, kPhaseSlaveDsp, 1000, 500, 250, 0, 833},
        {3, kPhaseSlaveDsp, 1000, 500, 1500, 0, 1000},
        {1, kPhaseSendMcu, 5000, 0, 2500, 0, 500},
        {1, kPhaseSlaveMcu, 5000, 0, 5000, 0, 1000},
        {2, kPhaseSendDsp, 0, 4000, 1000, 0, 250},
        {2, kPhaseSlaveDsp, 0, 4000, 4000, 0, 1000},
        {1, kPhaseSendMcu, 0, 0, 0, 321, 321},           // divisor 0: unchanged
        {3, kPhaseVerifyMcu, 1000, 500, 100, 321, 321},  // other phases: unchanged
        {2, kPhaseSendMcu, 1000, 500, 100, 321, 321},
        {3, kPhaseSendMcu, 3000000, 3000000, 2900000, 0, 483},  // beyond 32-bit products
    };
    auto backend = std::make_shared<testing::FakeHidBackend>();
    Clock clock;
    CUpdateEngine engine(backend, clock);
    // One engine serves all rows, so each row sets every input again, including the progress that
    // the unchanged cases must keep.
    for (const Case& c : cases) {
        EngineProbe::updateItems(engine).store(c.items);
        EngineProbe::phase(engine).store(c.phase);
        EngineProbe::mcuLength(engine).store(c.lm);
        EngineProbe::dspLength(engine).store(c.ld);
        EngineProbe::offset(engine).store(c.offset);
        EngineProbe::updateProgress(engine).store(c.before);
        EngineProbe::progressRefresh(engine).store(0);
        engine.ComputeProgress();
        EXPECT_EQ(engine.updateProgress(), c.expected)
            << c.items << "/" << c.phase << "/" << c.offset;
        // The refresh count is set even in the rows where the progress itself stays as it was.
        EXPECT_EQ(engine.progressRefresh(), 5);
    }
}

}  // namespace
}  // namespace tarn
