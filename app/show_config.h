#pragma once

#include <iosfwd>

#include "app/config_sources.h"

namespace tarn {

// Prints the settings in force, each with the file or option it came from, and the files
// looked for in the order they were read; as JSON when `json`. The cookie's value is not
// shown, only its name.
void PrintConfig(std::ostream& out, const LoadedConfig& loaded, bool json);

}  // namespace tarn
