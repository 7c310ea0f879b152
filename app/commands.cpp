#include "app/commands.h"

#include <ostream>

#include "app/command_check.h"
#include "app/command_wizard.h"
#include "common/log.h"

namespace tarn {

int RunDevicesCommand(const RunContext& context);
int RunDownloadCommand(const RunContext& context);
int RunFlashCommand(const RunContext& context);

void Refuse(const RunContext& context, const std::string& why) {
    const std::string prefix = "tarn-update: ";
    const std::string words = why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why;
    log::Warn("{}: {}", context.args.command.empty() ? "wizard" : context.args.command, words);
    context.err << prefix << words << "\n";
}

const std::vector<OptionSpec>& CommonOptions() {
    static const std::vector<OptionSpec> options = {
        {"--help", "", "show this help and exit"},
        {"--version", "", "show the version and exit"},
        {"--config", "FILE", "read settings from FILE instead of the user's config file"},
        {"--show-config", "", "show the settings in force, each with its source, and exit"},
        {"--demo", "", "use the built-in simulated speakers, Wi-Fi module and content server"},
        {"--json", "", "print machine-readable JSON"},
        {"--time-scale", "N", "run design time N times faster (1 to 1000)"},
        {"--manifest-url", "URL", "address of the firmware manifest"},
        {"--product-page", "URL", "address of the product page"},
        {"--support-page", "URL", "address of the support page"},
        {"--support-email", "ADDRESS", "support e-mail address shown in alerts"},
        {"--support-address", "TEXT", "short support address shown as a link"},
        {"--cookie", "NAME=VALUE", "value of the Cookie header sent to the Wi-Fi module"},
        {"--wifi-port", "PORT", "HTTP port of the Wi-Fi module"},
        {"--connect-timeout-ms", "MS", "HTTP connection time-out"},
        {"--stall-timeout-ms", "MS", "HTTP time-out when a transfer stops receiving"},
        {"--transfer-timeout-ms", "MS", "longest manifest fetch (firmware: plus its size's time)"},
        {"--page-timeout-ms", "MS", "longest request to the Wi-Fi module (uploads: plus size)"},
        {"--firmware-dir", "DIR", "take the manifest and the firmware from DIR, not the server"},
        {"--hid-socket", "PATH", "talk to an emulated speaker that connects to the socket PATH"},
        {"--verbose", "", "also write the log to standard error (short: -v)"},
        {"--trace-usb", "", "log every USB report to and from the speaker, decoded"},
        {"--trace-http", "", "log every HTTP request: request line, status and time"},
    };
    return options;
}

const std::vector<CommandEntry>& Commands() {
    static const std::vector<CommandEntry> commands = {
        {"check", "fetch the firmware manifest and show what an update would install",
         CheckOptions(), RunCheck},
        {"devices",
         "show the speakers found and the versions they report",
         {{"--scan", "", "ping the local /24 when the neighbour table holds no Wi-Fi module"}},
         RunDevicesCommand},
        {"download",
         "save the manifest and every firmware file it lists to DIR, for use offline",
         {},
         RunDownloadCommand,
         "DIR"},
        {"flash",
         "send MCU and DSP image files to the speaker over USB",
         {{"--mcu", "FILE", "MCU image to send"}, {"--dsp", "FILE", "DSP image to send"}},
         RunFlashCommand},
        {"wizard", "run the update wizard (the command when none is given)", WizardOptions(),
         RunWizard},
    };
    return commands;
}

}  // namespace tarn
