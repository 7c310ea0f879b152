#pragma once

#include <iosfwd>

namespace tarn {

// The program's version, as the build sets it ("0.1.0").
const char* ProgramVersion();

// What `tarn-update --version` prints: name and version first, then copyright and licence.
void PrintVersion(std::ostream& out);

}  // namespace tarn
