#include "network/wifi_updater.h"

#include "network/ipv4.h"
#include "network/page_reading.h"

namespace tarn {

bool CWifiUpdater::DiscoverSpeakers() {
    if (!FindSpeakersInArpTable(kSpeakerMacPrefix)) return false;
    AppendLog(" <GetWiFiCurrentVersion>  ");
    const SpeakerTable candidates = Speakers();
    int confirmed = 0;
    for (int k = 0; k < kSpeakerSlots && !candidates.speakerIp[k].empty() && running.load(); ++k) {
        AppendLog(" <Start><IP>TarnWIFIIP[" + std::to_string(k) + "]: " + candidates.speakerIp[k] +
                  "</IP> ");
        for (int a = 0; a < 3; ++a) {
            AppendLog(" <" + std::to_string(a) + "> ");
            const bool ok =
                DiscoveryAttempt(candidates.speakerIp[k], candidates.speakerMac[k], confirmed);
            AppendLog(" </" + std::to_string(a) + "> ");
            if (ok) break;
        }
        AppendLog(" </start>");
    }
    AppendLog(" </GetWiFiCurrentVersion>  ");

    if (confirmed >= 2) {
        speakerCount = confirmed;
        return true;
    }
    if (confirmed == 1) {
        selectedSpeaker = 0;
        speakerCount = 1;
        return true;
    }
    return false;
}

bool CWifiUpdater::DiscoveryAttempt(const std::string& ip, const std::string& mac, int& confirmed) {
    const int port = config_.wifiModulePort;
    std::u16string page;
    if (!CanReachSpeaker(ip)) {
        AppendLog(" <IPConnect>BLIndex disconnect </IPConnect>");
        return false;
    }
    AppendLog(" <IPConnect>BLIndex connect </IPConnect>");
    const int blResult = http.Request("GET", ModuleUrl(ip, port, "/bl_index.asp"), "", page);
    if (blResult == kHttpDone) {
        AppendLog(" <BLIndex> Get Success </BLIndex>");
        if (IsErrorPage(page)) {
            AppendLog(" <BLIndex> Get Success but invalid</BLIndex>");
        } else {
            AppendLog(" <BLIndex> Get Success and valid</BLIndex>");
            AppendLog(" <GetVersion> Success </GetVersion>");
            const int c = confirmed;
            EditSpeakers([&](SpeakerTable& table) {
                table.speakerName[c] = std::u16string(ip.begin(), ip.end());
                table.speakerInBootLoader[c] = 1;
                table.speakerIp[c] = ip;
                table.speakerMac[c] = mac;
            });
            SetSpeakerWifiVersion(c, std::u16string(kBootLoaderVersionText));
            ++confirmed;
            return true;
        }
    } else {
        AppendLog(" <BLIndex> Get failure </BLIndex>");
    }

    if (!CanReachSpeaker(ip)) {
        AppendLog(" <IPConnect> Index disconnect </IPConnect>");
        return false;
    }
    AppendLog(" <IPConnect> Index connect </IPConnect>");
    if (http.Request("GET", ModuleUrl(ip, port, "/index.asp"), "", page) != kHttpDone) {
        AppendLog(" <Index> Get failure </Index>");
        return false;
    }
    AppendLog(" <Index> Get Success </Index>");
    if (IsErrorPage(page)) {
        AppendLog(" <Index> Get Success but invalid</Index>");
        return false;
    }
    AppendLog(" <Index> Get Success and valid</Index>");
    if (!HasNameElementPast170(page)) {
        AppendLog(" <GetVersion> unsuccess </GetVersion>");
        return false;
    }
    AppendLog(" <GetVersion> Success </GetVersion>");
    const int c = confirmed;
    const std::u16string name = CutSpeakerName(page);
    SetSpeakerWifiVersion(c, CutVersionText(page));
    EditSpeakers([&](SpeakerTable& table) {
        table.speakerName[c] = name;
        table.speakerIp[c] = ip;
        table.speakerMac[c] = mac;
        table.speakerInBootLoader[c] = 0;
    });
    ++confirmed;
    return true;
}

}  // namespace tarn
