#include <algorithm>
#include <exception>
#include <iostream>

#include "app/command_line.h"
#include "app/command_wizard.h"
#include "app/commands.h"
#include "app/config_file.h"
#include "app/config_sources.h"
#include "app/show_config.h"
#include "app/version.h"
#include "common/http_trace.h"
#include "common/log.h"
#include "common/terminal_text.h"
#include "common/xdg_paths.h"
#include "usb/report_trace.h"

namespace tarn {
namespace {

const char* const kTryHelp = "Try 'tarn-update --help' for more information.\n";

void PrintOptions(std::ostream& out, const std::vector<OptionSpec>& options) {
    for (const OptionSpec& option : options) {
        std::string left =
            "  " + option.name + (option.valueName.empty() ? "" : " " + option.valueName);
        // Help texts line up in column 28. A left part of 28 characters or more would touch its
        // help text, so it gets two spaces instead of padding.
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "  ";
        out << left << option.help << "\n";
    }
}

void PrintHelp(std::ostream& out) {
    out << "Usage: tarn-update [COMMAND] [OPTION]...\n"
           "Brings the firmware of a Tarn Wireless speaker pair up to date. Without a command\n"
           "the update wizard runs in its window (in the terminal with --cli or without a\n"
           "display; try --demo --yes).\n\n"
           "Commands:\n";
    for (const CommandEntry& command : Commands()) {
        std::string left =
            "  " + command.name + (command.operand.empty() ? "" : " " + command.operand);
        left.resize(std::max<std::size_t>(left.size() + 2, 28), ' ');
        out << left << command.summary << "\n";
    }
    out << "\nOptions of every command:\n";
    PrintOptions(out, CommonOptions());
    for (const CommandEntry& command : Commands()) {
        if (command.options.empty()) continue;
        out << "\nOptions of '" << command.name << "':\n";
        PrintOptions(out, command.options);
    }
    out << "\nSettings are read key by key from the system-wide files";
    for (const std::string& path : SystemConfigPaths()) out << " " << path;
    out << ",\nthen from " << DefaultConfigPath()
        << ", each when it exists; options override them.\n"
           "Exit status of the other commands: 0 on success, 1 when the work failed, 2 for a usage "
           "or settings error.\n";
    out << WizardHelp();
}

// The log goes to the private state folder; a folder that is not this user's own private one
// leaves the log without its file (a warning says so, on the terminal and in the log where it
// still goes), which by itself never stops the tool.
void OpenLog(const ParsedArgs& parsed, std::ostream& err, int argc, char** argv) {
    log::Options options;
    options.toStderr = parsed.Has("--verbose");
    std::string refused;
    options.folder = PrivateStateFolder(&refused);
    if (!refused.empty()) err << "tarn-update: warning: no log file: " << refused << "\n";
    std::string problem = log::Open(options);
    if (!problem.empty()) err << "tarn-update: warning: no log file: " << problem << "\n";
    // The refusal is repeated here because it was found before log::Open ran, when only the
    // terminal could be told.
    if (!refused.empty()) log::Warn("no log file: {}", refused);
    std::string line;
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
    log::Info("tarn-update {} started: {}", ProgramVersion(), line);
}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The one short option.
    std::vector<std::string> names;
    std::vector<OptionSpec> known = CommonOptions();
    // Commands share some option names with different values ("--mcu FILE" of flash, "--mcu
    // VERSION" of check): the named command's own come first, so they are the ones described.
    const auto named = std::find_if(args.begin(), args.end(), [](const std::string& arg) {
        return std::any_of(Commands().begin(), Commands().end(),
                           [&](const CommandEntry& c) { return c.name == arg; });
    });
    for (const CommandEntry& command : Commands())
        if (named != args.end() && command.name == *named)
            known.insert(known.begin(), command.options.begin(), command.options.end());
    for (const CommandEntry& command : Commands()) {
        names.push_back(command.name);
        known.insert(known.end(), command.options.begin(), command.options.end());
    }

    auto result = ParseArgs(args, names, known);
    if (auto* error = std::get_if<std::string>(&result)) {
        std::cerr << "tarn-update: " << *error << "\n" << kTryHelp;
        return kExitUsage;
    }
    const ParsedArgs& parsed = std::get<ParsedArgs>(result);
    if (parsed.Has("--version")) {
        PrintVersion(std::cout);
        return kExitOk;
    }
    if (parsed.Has("--help")) {
        PrintHelp(std::cout);
        return kExitOk;
    }

    // No command word: the wizard.
    const std::string commandName = parsed.command.empty() ? "wizard" : parsed.command;
    const CommandEntry* command = nullptr;
    for (const CommandEntry& entry : Commands())
        if (entry.name == commandName) command = &entry;
    for (const auto& [name, value] : parsed.options) {
        bool common = false;
        for (const OptionSpec& o : CommonOptions()) common |= o.name == name;
        bool own = false;
        for (const OptionSpec& o : command->options) own |= o.name == name;
        if (!common && !own) {
            std::cerr << "tarn-update: option '" << name << "' is not one of '" << command->name
                      << "'\n"
                      << kTryHelp;
            return kExitUsage;
        }
    }

    if (command->operand.empty() && !parsed.operands.empty()) {
        std::cerr << "tarn-update: unexpected argument '" << parsed.operands.front() << "'\n"
                  << kTryHelp;
        return kExitUsage;
    }
    if (!command->operand.empty() && parsed.operands.size() != 1) {
        std::cerr << "tarn-update: '" << command->name << "' needs " << command->operand
                  << (parsed.operands.empty() ? "" : " and nothing more") << "\n"
                  << kTryHelp;
        return kExitUsage;
    }

    LoadedConfig loaded;
    if (auto problem = LoadConfiguration(parsed, loaded)) {
        if (problem->usage)
            std::cerr << "tarn-update: " << problem->text << "\n" << kTryHelp;
        else
            std::cerr << "tarn-update: settings: " << problem->text << "\n";
        return kExitUsage;
    }
    if (parsed.Has("--show-config")) {
        PrintConfig(std::cout, loaded, parsed.Has("--json"));
        return kExitOk;
    }
    if (auto problem = UseFirmwareFolder(parsed, loaded.config)) {
        std::cerr << "tarn-update: --firmware-dir: " << *problem << "\n" << kTryHelp;
        return kExitUsage;
    }
    const Config& config = loaded.config;

    double timeScale = 1.0;
    if (parsed.Has("--time-scale")) {
        auto scale = ParseNumber(parsed.Value("--time-scale"), 1, 1000);
        if (!scale) {
            std::cerr << "tarn-update: --time-scale takes a whole number from 1 to 1000\n"
                      << kTryHelp;
            return kExitUsage;
        }
        timeScale = static_cast<double>(*scale);
    }
    if (parsed.Has("--demo") && parsed.Has("--manifest-url")) {
        // The demo serves its own manifest; a silent choice would hide which one was used.
        std::cerr << "tarn-update: --demo serves its own manifest; --manifest-url cannot be "
                     "used with it\n"
                  << kTryHelp;
        return kExitUsage;
    }

    OpenLog(parsed, std::cerr, argc, argv);
    usbtrace::enabled.store(parsed.Has("--trace-usb"));
    httptrace::enabled.store(parsed.Has("--trace-http"));
    Clock clock(timeScale);
    RunContext context{parsed, config, clock, std::cout, std::cerr};
    const int status = command->run(context);
    log::Info("tarn-update ended with exit status {}", status);
    log::Close();
    return status;
}

}  // namespace
}  // namespace tarn

int main(int argc, char** argv) {
    // Messages carry outside text (a key from a settings file, an address from a server):
    // whatever writes them, they reach the terminal with their control characters visible.
    tarn::ControlEscapingBuffer escapedErr(std::cerr.rdbuf());
    std::streambuf* const rawErr = std::cerr.rdbuf(&escapedErr);
    int status = tarn::kExitFailed;
    // Something thrown past the commands (out of memory, a filesystem error) ends the run with
    // its reason and the failure code, instead of an abort and a core file.
    try {
        status = tarn::Main(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "tarn-update: " << error.what() << "\n";
        tarn::log::Error("stopped by an exception: {}", error.what());
    } catch (...) {
        std::cerr << "tarn-update: stopped by an unknown exception\n";
        tarn::log::Error("stopped by an unknown exception");
    }
    std::cerr.flush();
    std::cerr.rdbuf(rawErr);
    return status;
}
