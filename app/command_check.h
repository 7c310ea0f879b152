#pragma once

#include "app/commands.h"

namespace tarn {

// `tarn-update check`: fetches the manifest and prints the versions on offer and the update
// mask for installed versions given as options.
int RunCheck(const RunContext& context);

// The options of `check` beyond the common ones.
const std::vector<OptionSpec>& CheckOptions();

}  // namespace tarn
