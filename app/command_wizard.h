#pragma once

#include <string>
#include <vector>

#include "app/commands.h"

namespace tarn {

// The default command (no command word): the update wizard, in the terminal for now.
const std::vector<OptionSpec>& WizardOptions();
// The fault list and the exit statuses, for the help.
std::string WizardHelp();
int RunWizard(const RunContext& context);

}  // namespace tarn
