#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "common/clock.h"
#include "common/config.h"

namespace tarn {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct RunContext {
    const ParsedArgs& args;
    const Config& config;
    const Clock& clock;
    std::ostream& out;
    std::ostream& err;
};

struct CommandEntry {
    std::string name;
    std::string summary;
    std::vector<OptionSpec> options;  // beyond the common ones
    int (*run)(const RunContext&);
    std::string operand = "";  // the one word it takes after its name ("DIR"), or none
};

// Tells the user on standard error why the command stops or what it could not see
// ("tarn-update: " and `why`) and puts the same in the log, so that support reads it beside
// the run.
void Refuse(const RunContext& context, const std::string& why);

// Every command of the program, in the order the help lists them.
const std::vector<CommandEntry>& Commands();

// Options every command takes.
const std::vector<OptionSpec>& CommonOptions();

}  // namespace tarn
