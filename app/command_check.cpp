/*
 * Compares the firmware versions on offer with the installed ones and prints which items need an
 * update, as text or JSON. RunCheck drives it all: the options fill an Installed first, a read of
 * the plugged-in speaker then replaces only what the options left open, and the manifest is
 * fetched after that. The downloader works out the mask from both sides, and one of the two
 * printers shows it. The order matters: the speaker read relies on defaults already being set, and
 * an interrupted fetch must be noticed before its result is judged.
 */
#include "app/command_check.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

#include <json/json.h>

#include "app/speaker_reading.h"
#include "catalogue/firmware_downloader.h"
#include "catalogue/regions.h"
#include "common/stop_signals.h"
#include "common/terminal_text.h"
#include "sim/content_server/content_server.h"

namespace tarn {
namespace {

// ReadInstalled gives each number its option or default, and ReadWhatIsPluggedIn may then
// overwrite it. The origin words below are shown by PrintJson alone, the two source texts by
// PrintText alone.
struct Installed {
    FirmwareVersion mcu, dsp, wifi;
    int regionCode = 0;
    int pickerIndex = 0;
    // Where the versions came from: "option", "default" or what was read (usb, lan).
    std::string mcuFrom = "default", dspFrom = "default", wifiFrom = "default",
                regionFrom = "default";
    std::string usbSource, lanSource;  // what the speaker and the module said, for the text
};

// Fills in what the options left open from the speaker on USB and the module on the LAN;
// the picker follows the region read unless --picker chose one.
void ReadWhatIsPluggedIn(const RunContext& context, Installed& installed) {
    const ParsedArgs& args = context.args;
    // The origin depends on whether the option was given, not on its value: an explicit --mcu
    // 0.0.0 is "option", while the same version left unset stays "default".
    for (auto [option, from] : {std::pair{"--mcu", &installed.mcuFrom},
                                {"--dsp", &installed.dspFrom},
                                {"--wifi", &installed.wifiFrom},
                                {"--region", &installed.regionFrom}})
        if (args.Has(option)) *from = "option";
    // One open value is enough to read a device that supplies two. With --mcu alone, USB is still
    // read for the DSP version, so each value is tested against its own option again below.
    const bool usb = !args.Has("--mcu") || !args.Has("--dsp");
    const bool lan = !args.Has("--wifi") || !args.Has("--region");
    const SpeakerReading read = ReadPluggedInSpeaker(context, usb, lan);
    installed.usbSource = read.usbSource;
    installed.lanSource = read.lanSource;
    if (read.mcu && !args.Has("--mcu")) installed.mcu = *read.mcu, installed.mcuFrom = "usb";
    if (read.dsp && !args.Has("--dsp")) installed.dsp = *read.dsp, installed.dspFrom = "usb";
    if (read.wifi && !args.Has("--wifi")) installed.wifi = *read.wifi, installed.wifiFrom = "lan";
    if (read.regionCode && !args.Has("--region")) {
        installed.regionCode = *read.regionCode;
        installed.regionFrom = "lan";
        // ReadInstalled derived the picker from the region known then, 0 by default. Left at that,
        // it could differ from the entry for the region just read, and RunCheck would treat it as
        // a choice made by the user.
        if (!args.Has("--picker")) installed.pickerIndex = PickerIndexForRegion(*read.regionCode);
    }
}

// Reads the check options; on a bad value returns the message.
std::optional<std::string> ReadInstalled(const ParsedArgs& args, Installed& installed) {
    // The pointers lead into the caller's struct, so the loop fills it in place. After an error it
    // is only partly filled and must not be used.
    const std::pair<const char*, FirmwareVersion*> versions[] = {
        {"--mcu", &installed.mcu}, {"--dsp", &installed.dsp}, {"--wifi", &installed.wifi}};
    for (auto [option, version] : versions) {
        // ParseVersionText has already held each part to 0 to 255, so the narrowing to a byte
        // below loses nothing: "1.2.255" is kept as it is, "1.2.256" is refused.
        auto parts = ParseVersionText(args.Value(option, "0.0.0"));
        if (!parts) return std::string(option) + " takes a version like 1.2.3 (each part 0 to 255)";
        *version = FirmwareVersion{static_cast<std::uint8_t>((*parts)[0]),
                                   static_cast<std::uint8_t>((*parts)[1]),
                                   static_cast<std::uint8_t>((*parts)[2])};
    }
    auto region = ParseNumber(args.Value("--region", "0"), INT32_MIN, INT32_MAX);
    if (!region) return "--region takes a whole number";
    installed.regionCode = static_cast<int>(*region);
    // The region has to be parsed first, because its picker entry is the default here. An index is
    // held to the 32-bit range but not to the list of entries; PrintText and PrintJson cope with
    // one that has no entry.
    auto picker = ParseNumber(
        args.Value("--picker", std::to_string(PickerIndexForRegion(installed.regionCode))),
        INT32_MIN, INT32_MAX);
    if (!picker) return "--picker takes a whole number";
    installed.pickerIndex = static_cast<int>(*picker);
    return std::nullopt;
}

// Gives the mask in hex, then the manifest keys of the items whose bits are set, in the order of
// kFirmwareItems. A mask of 0 becomes "0x00 (nothing to update)".
std::string MaskText(UpdateMask mask) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", mask);
    std::string text = hex;
    std::string items;
    for (const FirmwareItemInfo& info : kFirmwareItems)
        if (mask & info.bit) items += std::string(items.empty() ? "" : ", ") + info.manifestKey;
    return text + " (" + (items.empty() ? "nothing to update" : items) + ")";
}

// The manifest URL and the item addresses pass through EscapeControlChars, so control characters
// in them cannot act on the terminal.
void PrintText(std::ostream& out, const std::string& url, bool demo, const CFirmwareDownloader& d,
               const Installed& in, UpdateMask mask) {
    out << "Manifest: " << EscapeControlChars(url) << (demo ? " (built-in content server)" : "")
        << "\n\n";
    out << "Item        Offered  Size (KiB)  Address\n";
    for (const FirmwareItemInfo& info : kFirmwareItems) {
        // The fixed columns take 33 characters (11 + 1 + 8 + 1 + 10 + 2) when each value fits its
        // width. The address can be of any length, so it is streamed separately; in this buffer it
        // could be cut off.
        char line[64];
        std::snprintf(line, sizeof line, "%-11s %-8s %10d  ", info.manifestKey,
                      d.VersionOf(info.item).ToString().c_str(), d.SizeOf(info.item));
        const std::string& address = d.UrlOf(info.item);
        out << line << (address.empty() ? "(none)" : EscapeControlChars(address)) << "\n";
    }
    const char* picker = PickerText(in.pickerIndex);
    out << "\nInstalled: MCU " << in.mcu.ToString() << ", DSP " << in.dsp.ToString() << ", Wi-Fi "
        << in.wifi.ToString() << ", region code " << in.regionCode << "\n";
    if (!in.usbSource.empty()) out << "  MCU and DSP: " << in.usbSource << "\n";
    if (!in.lanSource.empty()) out << "  Wi-Fi and region: " << in.lanSource << "\n";
    // The note about the user appears only when the index differs from the region's own entry. A
    // --picker that names that same entry is not mentioned.
    out << "Region picker: " << in.pickerIndex
        << (picker ? std::string(" \"") + picker + "\"" : std::string(" (no such entry)"))
        << (in.pickerIndex == PickerIndexForRegion(in.regionCode) ? "" : ", chosen by the user")
        << "\n"
        << "UpdateMask: " << MaskText(mask) << "\n";
}

// Strings go in unescaped, unlike in PrintText, because the JSON writer does its own escaping;
// escaping here as well would alter the values a reader gets back.
void PrintJson(std::ostream& out, const std::string& url, const CFirmwareDownloader& d,
               const Installed& in, UpdateMask mask) {
    Json::Value root(Json::objectValue);
    root["manifestUrl"] = url;
    root["items"] = Json::Value(Json::arrayValue);
    for (const FirmwareItemInfo& info : kFirmwareItems) {
        Json::Value item(Json::objectValue);
        item["key"] = info.manifestKey;
        item["version"] = d.VersionOf(info.item).ToString();
        item["size"] = d.SizeOf(info.item);
        item["url"] = d.UrlOf(info.item);
        root["items"].append(item);
    }
    root["installed"]["mcu"] = in.mcu.ToString();
    root["installed"]["dsp"] = in.dsp.ToString();
    root["installed"]["wifi"] = in.wifi.ToString();
    root["installed"]["regionCode"] = in.regionCode;
    root["installedFrom"]["mcu"] = in.mcuFrom;
    root["installedFrom"]["dsp"] = in.dspFrom;
    root["installedFrom"]["wifi"] = in.wifiFrom;
    root["installedFrom"]["regionCode"] = in.regionFrom;
    root["pickerIndex"] = in.pickerIndex;
    const char* picker = PickerText(in.pickerIndex);
    // A Json::Value must not be built from a null char pointer, so an index without an entry is
    // written as JSON null and the key stays present.
    root["pickerText"] = picker ? Json::Value(picker) : Json::Value();
    root["updateMask"] = mask;
    // Set to an array up front, so that a mask of 0 yields [] and not null.
    root["updateItems"] = Json::Value(Json::arrayValue);
    for (const FirmwareItemInfo& info : kFirmwareItems)
        if (mask & info.bit) root["updateItems"].append(info.manifestKey);
    out << root.toStyledString();
}

// Reports a fetch that gave no usable manifest. With --json the output stream still gets one JSON
// object, with `kind` as a fixed word for scripts to test; the readable line goes to the error
// stream in both modes.
int Fail(const RunContext& context, const std::string& url, const char* kind,
         const std::string& message) {
    if (context.args.Has("--json")) {
        Json::Value root(Json::objectValue);
        root["manifestUrl"] = url;
        root["error"] = kind;
        root["message"] = message;
        context.out << root.toStyledString();
    }
    context.err << "tarn-update: " << EscapeControlChars(message) << "\n";
    return kExitFailed;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<OptionSpec>& CheckOptions() {
    static const std::vector<OptionSpec> options = {
        {"--mcu", "VERSION", "installed MCU firmware (default: the speaker's, else 0.0.0)"},
        {"--dsp", "VERSION", "installed DSP firmware (default: the speaker's, else 0.0.0)"},
        {"--wifi", "VERSION", "installed Wi-Fi firmware (default: the module's, else 0.0.0)"},
        {"--region", "CODE", "region code of the Wi-Fi module: 0, 1 or 2 (default: the module's)"},
        {"--picker", "INDEX", "region picker entry chosen (default: the region's own)"},
    };
    return options;
}

// Returns kExitOk whenever a mask could be computed, whether or not it names an update; a script
// has to look at the mask itself. A bad option value ends the run before a device is read or a
// server started.
int RunCheck(const RunContext& context) {
    Installed installed;
    if (auto bad = ReadInstalled(context.args, installed)) {
        context.err << "tarn-update: " << *bad << "\n";
        return kExitUsage;
    }
    ReadWhatIsPluggedIn(context, installed);

    // Declared at function level so that the built-in server outlives the block that starts it and
    // is still there for the fetch. The config is a copy because --demo changes it.
    std::unique_ptr<sim::ContentServer> server;
    Config config = context.config;
    // A firmware folder takes precedence: with one configured, --demo starts no server.
    const bool demo = context.args.Has("--demo") && config.firmwareDir.empty();
    if (demo) {
        // Signed with the built-in server's own key, which is the only one trusted.
        sim::ContentOptions options;
        options.signManifest = true;
        server = std::make_unique<sim::ContentServer>(options);
        if (!server->Start()) {
            context.err << "tarn-update: the built-in content server cannot listen on 127.0.0.1\n";
            return kExitFailed;
        }
        // Both fields must be replaced before the downloader is constructed from this config.
        config.manifestUrl = server->ManifestUrl();
        config.manifestPublicKeys = {server->PublicKeyBase64()};
    }
    const std::string url = config.manifestUrl;

    CFirmwareDownloader downloader(config);
    if (!downloader.FolderError().empty()) {
        context.err << "tarn-update: working folder refused: " << downloader.FolderError() << "\n";
        return kExitFailed;
    }
    // Ctrl-C, SIGTERM or a closed terminal end the fetch at once; its partial file goes.
    CatchStopSignals();
    downloader.AbortWhen(&StopSignal());
    downloader.FetchManifest(url);
    // Looked at before the other outcomes, since a stopped fetch would otherwise be reported as an
    // unreachable server. The exit status is derived from the signal, not kExitFailed.
    if (const int signal = StopSignal().load()) {
        context.err << "tarn-update: interrupted; the manifest fetch was stopped\n";
        return ExitStatusForSignal(signal);
    }
    // Tested ahead of `valid`, so that a superseded tool gets its own error kind instead of
    // "unreachable".
    if (downloader.toolExpired) {
        return Fail(context, url, "toolExpired",
                    "New Firmware Update Tool available! The server at " + url +
                        " answered that this tool is superseded (\"Tool Expired.\").");
    }
    if (!downloader.valid) {
        // The alert's words, then why: a full or read-only folder is not the server's fault.
        const std::string why = downloader.LastFailure();
        return Fail(context, url, "unreachable",
                    "Unable to reach server: no valid firmware manifest from " + url + "." +
                        (why.empty() ? "" : " Reason: " + why));
    }

    // As the wizard does: preselect the picker for the module's region, compute the mask, then
    // apply the user's choice when it differs.
    const int preselected = PickerIndexForRegion(installed.regionCode);
    UpdateMask mask = downloader.ComputeUpdateMask(installed.mcu, installed.dsp, installed.wifi,
                                                   installed.regionCode, preselected);
    // Skipped when the indexes match, so naming the region's own entry with --picker gives the
    // same mask as leaving the option out.
    if (installed.pickerIndex != preselected)
        mask = downloader.ApplyRegionChoice(mask, installed.mcu, installed.dsp, installed.wifi,
                                            installed.regionCode, installed.pickerIndex);

    if (context.args.Has("--json"))
        PrintJson(context.out, url, downloader, installed, mask);
    else
        PrintText(context.out, url, demo, downloader, installed, mask);
    return kExitOk;
}

}  // namespace tarn
