#pragma once

#include <string>

#include "wizard/version_table.h"
#include "wizard/wizard_page.h"

namespace tarn {

// The run's story for whoever reads the log: what the speakers had and were offered, how each
// phase ended, and what they have at the end. The wizard logs these as its pages change.

// "master MCU 1.0.0, DSP 1.0.0; slave MCU 1.0.0, DSP 1.0.0; Wi-Fi 1.2.0, region 1".
std::string InstalledVersionsLine(const VersionTableInputs& in);

// The manifest's versions of the items to update, with the update mask: "MCU 1.2.3, Wi-Fi
// 1.3.0 (EU, UK and Japan); update mask 0x05", or "nothing to update; update mask 0x00".
std::string OfferedVersionsLine(const VersionTableInputs& in);

// What the speakers run once the update is over, as their reports and the module said.
std::string CompletedVersionsLine(const VersionTableInputs& in);

// How the phase of page `from` ended when page `to` follows it; nullptr when the change says
// nothing about a phase (a guide page, an alert's way back).
const char* PhaseOutcome(WizardPage from, WizardPage to);

}  // namespace tarn
