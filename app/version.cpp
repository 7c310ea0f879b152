/*
 * Turns the version string the build passes in as a macro into the program's version and its
 * `--version` text; without the macro, compilation stops.
 */
#include "app/version.h"

#include <ostream>

#ifndef TARN_VERSION
#error "TARN_VERSION must be set by the build"
#endif

namespace tarn {

const char* ProgramVersion() {
    return TARN_VERSION;
}

void PrintVersion(std::ostream& out) {
    out << "tarn-update " << ProgramVersion()
        << "\n"
           "Copyright (C) 2026 The tarn-update developers. All rights reserved.\n"
           "The built-in Lato font is licensed under the SIL Open Font License 1.1.\n";
}

}  // namespace tarn
