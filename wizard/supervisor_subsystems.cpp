// The supervisor's side of UpdateSubsystems: what the wizard's page handlers and alert
// follow-ups may do to the engine, the downloader and the network record, each a named
// operation over the shared records. Kept apart from the supervisor's own steps.
#include "network/utf.h"
#include "usb/report_protocol.h"
#include "wizard/supervisor.h"

namespace tarn {
namespace {

VersionBytes Bytes3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return VersionBytes{a, b, c};
}

}  // namespace

bool Supervisor::UsbConnected() {
    return engine_.connected();
}

void Supervisor::QueueQueryVersions() {
    engine_.QueueCommand(kCmdQueryVersions);
}

void Supervisor::QueueQuerySlave() {
    engine_.QueueCommand(kCmdQuerySlave);
}

void Supervisor::EngineReset() {
    engine_.EngineReset();
}

void Supervisor::SetEngineActive(bool active) {
    engine_.AllowTraffic(active);
}

void Supervisor::ClearEnginePause() {
    engine_.ResumeSending();
}

void Supervisor::ClearAllowFinish() {
    engine_.ForbidFinish();
}

// Pausing comes before clearing, so that sending is already held when the queue is emptied. The
// pause outlasts this call: sending goes on only after ClearEnginePause, which an alert's
// follow-up can carry out.
void Supervisor::StopUsbCommands() {
    engine_.PauseSending();
    engine_.ClearCommandQueue();
}

// The Wi-Fi image goes to the network side, the MCU and DSP images to the USB engine. OnUpdate
// calls this before it starts the download job, so the paths are handed over ahead of that job's
// files.
void Supervisor::HandFirmwarePaths() {
    network_.SetWifiFirmwarePath(downloader_.WifiPath());
    engine_.SetImagePaths(downloader_.McuPath(), downloader_.DspPath());
}

bool Supervisor::DownloaderBusy() {
    return downloader_.busy.load() == 1;
}

void Supervisor::ClearDownloadSucceeded() {
    downloader_.succeeded.store(0);
}

void Supervisor::StartDownloadJob(int updateMask) {
    downloader_.StartDownloadJob(static_cast<UpdateMask>(updateMask));
}

void Supervisor::ResetDownloadState() {
    downloader_.ResetDownloadState();
}

void Supervisor::DeleteFirmwareFiles() {
    downloader_.DeleteFirmwareFiles();
}

void Supervisor::ResetNetworkState() {
    network_.ResetState();
}

void Supervisor::RequestSubnetRefresh() {
    network_.RequestSubnetRefresh();
}

void Supervisor::SetSelectedSpeaker(int index) {
    network_.SelectSpeaker(index);
}

void Supervisor::SetSelectionConfirmed(bool confirmed) {
    network_.ConfirmSelection(confirmed);
}

// One local table serves all six names, so they belong to the same reading of the network record.
// Unused slots come back as empty strings, and Carry takes the first empty one as the end of the
// list.
std::array<std::string, 6> Supervisor::SpeakerNames() {
    const SpeakerTable table = network_.Speakers();
    std::array<std::string, 6> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = EncodeUtf8(table.speakerName[i]);
    return names;
}

// Bytes 0 to 2 hold the version, byte 3 the region code.
int Supervisor::SelectedRegionCode() {
    return SelectedWifiVersion()[3];
}

void Supervisor::StartAddressSweep() {
    network_.StartAddressSweep();
}

void Supervisor::SetAbortUpdate() {
    network_.AbortWifiUpdate();
}

// The result becomes the wizard's new updateMask. The caller passes the region code it has already
// compared with the picker, so only the three version bytes are taken from the speaker here.
int Supervisor::ApplyRegionChoice(int updateMask, int regionCode, int pickerIndex) {
    const auto wifi = SelectedWifiVersion();
    return downloader_.ApplyRegionChoice(static_cast<UpdateMask>(updateMask), MasterMcu(),
                                         MasterDsp(), FirmwareVersion{wifi[0], wifi[1], wifi[2]},
                                         regionCode, pickerIndex);
}

// The facts are gathered by separate calls, so they are not one atomic snapshot. The page, mask
// and picker index keep their defaults, because they belong to the wizard, which fills them in
// before building the table.
PanelFacts Supervisor::Panel() {
    PanelFacts facts;
    auto offered = [this](FirmwareItem item) {
        const FirmwareVersion& v = downloader_.VersionOf(item);
        return Bytes3(v.major, v.minor, v.patch);
    };
    // Unless valid is 1, the offered versions stay at 0.0.0.
    if (downloader_.valid.load() == 1) {
        facts.versions.mcuVersion = offered(FirmwareItem::Mcu);
        facts.versions.dspVersion = offered(FirmwareItem::Dsp);
        facts.versions.wifiEuVersion = offered(FirmwareItem::WifiEu);
        facts.versions.wifiTwVersion = offered(FirmwareItem::WifiTw);
        facts.versions.wifiUsVersion = offered(FirmwareItem::WifiUs);
    }
    const auto master = engine_.MasterVersions();
    const auto slave = engine_.SlaveVersions();
    // Six bytes split into MCU and DSP: 1,3,0,1,2,4 becomes 1.3.0 and 1.2.4.
    facts.versions.masterVersions = {Bytes3(master[0], master[1], master[2]),
                                     Bytes3(master[3], master[4], master[5])};
    facts.versions.slaveVersions = {Bytes3(slave[0], slave[1], slave[2]),
                                    Bytes3(slave[3], slave[4], slave[5])};
    facts.versions.speakerWifiVersion = SelectedWifiVersion();
    if (const auto returned = network_.ReturnedWifiVersion())
        facts.versions.returnedWifiVersion = {(*returned)[0], (*returned)[1], (*returned)[2]};
    const ImageChecks masterChecks = engine_.Checks(Checker::Master);
    const ImageChecks slaveChecks = engine_.Checks(Checker::Slave);
    // Once statusEventShown_ is 1 the flag stays 1, even when the engine no longer reports the
    // event.
    facts.flags.statusEvent = (engine_.statusEvent() ? 1 : 0) | statusEventShown_.load();
    facts.flags.mcuVerified = masterChecks.mcuOk ? 1 : 0;
    facts.flags.dspVerified = masterChecks.dspOk ? 1 : 0;
    facts.flags.slaveMcuOk = slaveChecks.mcuOk ? 1 : 0;
    facts.flags.slaveDspOk = slaveChecks.dspOk ? 1 : 0;
    // The range is checked before the cast, since a negative index would turn into a huge unsigned
    // one. Outside the range the name keeps its default.
    const int index = network_.selectedSpeaker();
    if (index >= 0 && index < kSpeakerSlots)
        facts.speakerName =
            EncodeUtf8(network_.Speakers().speakerName[static_cast<std::size_t>(index)]);
    return facts;
}

}  // namespace tarn
