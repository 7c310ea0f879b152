/*
 * Turns the candidate addresses of the ARP table into a list of confirmed speakers.
 * DiscoverSpeakers copies the table, runs AskCandidate for the candidates in parallel, joins the
 * threads and then packs the confirmed ones into the front slots. Each thread writes its own
 * outcome element without a lock and its own log under textMutex_. The logs must be opened before
 * the threads start and committed after the join, because NoteCandidate drops text for an index
 * that has no log.
 */
#include "common/thread_name.h"
#include "network/wifi_updater.h"

#include <algorithm>
#include <vector>

#include "common/log.h"
#include "network/ipv4.h"
#include "network/page_reading.h"

namespace tarn {
namespace {

// A module on the LAN accepts a connection within milliseconds; a dead candidate would
// otherwise hold discovery for the whole HTTP connection time-out on each of its attempts.
constexpr int kConnectTestMs[3] = {1000, 1500, 2000};

}  // namespace

bool CWifiUpdater::DiscoverSpeakers() {
    if (!FindSpeakersInArpTable(kSpeakerMacPrefix)) return false;
    AppendLog(" <GetWiFiCurrentVersion>  ");
    // A copy is needed because the loop at the end overwrites table slots while it still reads the
    // candidates.
    const SpeakerTable candidates = Speakers();
    int count = 0;
    while (count < kSpeakerSlots && !candidates.speakerIp[count].empty()) ++count;

    // Candidates are asked at the same time, each on its own thread with its own client, so
    // dead ones ahead of the speaker cost no more than one of them. Their logs and results are
    // then taken in table order, as if they had been asked one after another; until then
    // WifiLog() shows what each has reached, so that a report written at a close holds it.
    OpenCandidateLogs(candidates, count);
    // Sized before the threads start and not resized while they run, so the reference each thread
    // takes to its element stays valid.
    std::vector<CandidateOutcome> outcomes(static_cast<std::size_t>(count));
    std::vector<std::thread> askers;
    askers.reserve(outcomes.size());
    for (int k = 0; k < count; ++k) {
        askers.emplace_back([this, k, &candidates, &outcomes] {
            NameThisThread("discovery");
            CandidateOutcome& out = outcomes[static_cast<std::size_t>(k)];
            out.index = k;
            CHttpClient client(config_);
            // Cancelling the updater's own client also ends this helper's request in progress, so
            // the joins below need not wait for its time-outs.
            client.FollowCancel(http);
            // Clearing running_ prevents further attempts but does not interrupt one under way. An
            // address that never connects costs at most 1000 + 1500 + 2000 = 4500 ms here.
            for (int a = 0; a < 3 && running_.load(); ++a) {
                NoteCandidate(k, " <" + std::to_string(a) + "> ");
                const bool ok = AskCandidate(client, candidates.speakerIp[k], a, out);
                NoteCandidate(k, " </" + std::to_string(a) + "> ");
                if (ok) break;
            }
            EndCandidateLog(k);
        });
    }
    // The threads hold references to locals of this function, so they must end before outcomes is
    // read or the function returns.
    for (auto& asker : askers) asker.join();
    CommitCandidateLogs();

    // Confirmed candidates close up without gaps: if 0 and 2 of three are confirmed, they land in
    // slots 0 and 1. As the target slot is never beyond k, table order is kept.
    int confirmed = 0;
    for (int k = 0; k < count; ++k) {
        const CandidateOutcome& out = outcomes[static_cast<std::size_t>(k)];
        if (!out.confirmed) {
            log::Debug("discovery: candidate {} ({}) gave no page", candidates.speakerIp[k],
                       candidates.speakerMac[k]);
            continue;
        }
        const int c = confirmed++;
        SetSpeakerWifiVersion(c, out.versionText);
        EditSpeakers([&](SpeakerTable& table) {
            table.speakerName[c] = out.name;
            table.speakerInBootLoader[c] = out.bootLoader ? 1 : 0;
            table.speakerIp[c] = candidates.speakerIp[k];
            table.speakerMac[c] = candidates.speakerMac[k];
        });
    }
    AppendLog(" </GetWiFiCurrentVersion>  ");

    // A single speaker is selected at once; with two or more, selectedSpeaker_ stays as it was.
    if (confirmed >= 2) {
        speakerCount_ = confirmed;
        return true;
    }
    if (confirmed == 1) {
        selectedSpeaker_ = 0;
        speakerCount_ = 1;
        return true;
    }
    return false;
}

// Tries the boot loader page first and falls through to the index page when that request fails or
// yields an error page. The result fields of `out` are set only on the paths that return true, so
// a failed attempt leaves nothing behind for the next. `attempt` indexes kConnectTestMs and must
// be 0 to 2.
bool CWifiUpdater::AskCandidate(CHttpClient& client, const std::string& ip, int attempt,
                                CandidateOutcome& out) {
    const int port = config_.wifiModulePort;
    // The configured time-out can only shorten the test: with 1200 ms the three attempts use 1000,
    // 1200 and 1200.
    const int connectMs = std::min(config_.httpConnectTimeoutMs, kConnectTestMs[attempt]);
    std::u16string page;
    if (!CanConnect(ip, port, connectMs)) {
        NoteCandidate(out.index, " <IPConnect>BLIndex disconnect </IPConnect>");
        return false;
    }
    NoteCandidate(out.index, " <IPConnect>BLIndex connect </IPConnect>");
    if (client.Request("GET", ModuleUrl(ip, port, "/bl_index.asp"), "", page) == kHttpDone) {
        NoteCandidate(out.index, " <BLIndex> Get Success </BLIndex>");
        if (IsErrorPage(page)) {
            NoteCandidate(out.index, " <BLIndex> Get Success but invalid</BLIndex>");
        } else {
            NoteCandidate(out.index, " <BLIndex> Get Success and valid</BLIndex>");
            NoteCandidate(out.index, " <GetVersion> Success </GetVersion>");
            out.confirmed = true;
            out.bootLoader = true;
            // No name is read from a boot loader page, so the address serves as one. Widening it
            // character by character works because dotted IPv4 text is plain ASCII.
            out.name = std::u16string(ip.begin(), ip.end());
            out.versionText = std::u16string(kBootLoaderVersionText);
            return true;
        }
    } else {
        NoteCandidate(out.index, " <BLIndex> Get failure </BLIndex>");
    }

    if (!CanConnect(ip, port, connectMs)) {
        NoteCandidate(out.index, " <IPConnect> Index disconnect </IPConnect>");
        return false;
    }
    NoteCandidate(out.index, " <IPConnect> Index connect </IPConnect>");
    if (client.Request("GET", ModuleUrl(ip, port, "/index.asp"), "", page) != kHttpDone) {
        NoteCandidate(out.index, " <Index> Get failure </Index>");
        return false;
    }
    NoteCandidate(out.index, " <Index> Get Success </Index>");
    if (IsErrorPage(page)) {
        NoteCandidate(out.index, " <Index> Get Success but invalid</Index>");
        return false;
    }
    NoteCandidate(out.index, " <Index> Get Success and valid</Index>");
    if (!HasNameElementPast170(page)) {
        NoteCandidate(out.index, " <GetVersion> unsuccess </GetVersion>");
        return false;
    }
    NoteCandidate(out.index, " <GetVersion> Success </GetVersion>");
    out.confirmed = true;
    out.bootLoader = false;
    out.name = CutSpeakerName(page);
    out.versionText = CutVersionText(page);
    return true;
}

void CWifiUpdater::OpenCandidateLogs(const SpeakerTable& candidates, int count) {
    std::lock_guard lock(textMutex_);
    candidateLogs_.assign(static_cast<std::size_t>(count), CandidateLog{});
    for (int k = 0; k < count; ++k)
        candidateLogs_[static_cast<std::size_t>(k)].head =
            " <Start><IP>TarnWIFIIP[" + std::to_string(k) + "]: " + candidates.speakerIp[k] +
            "</IP> ";
}

// Runs on several threads at once, hence the lock.
void CWifiUpdater::NoteCandidate(int k, const std::string& piece) {
    std::lock_guard lock(textMutex_);
    if (k >= 0 && static_cast<std::size_t>(k) < candidateLogs_.size())
        candidateLogs_[static_cast<std::size_t>(k)].lines += piece;
}

void CWifiUpdater::EndCandidateLog(int k) {
    std::lock_guard lock(textMutex_);
    if (k >= 0 && static_cast<std::size_t>(k) < candidateLogs_.size())
        candidateLogs_[static_cast<std::size_t>(k)].ended = true;
}

// Appending and clearing happen under one lock, so a reader holding textMutex_ finds each piece
// either in the candidate logs or in wifiLog_, not in both.
void CWifiUpdater::CommitCandidateLogs() {
    std::lock_guard lock(textMutex_);
    for (const CandidateLog& candidate : candidateLogs_)
        wifiLog_ += candidate.head + candidate.lines + kCandidateEnd;
    candidateLogs_.clear();
}

}  // namespace tarn
