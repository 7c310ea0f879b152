#pragma once

namespace tarn {

// Gives the owner-drawn parts a screen reader's roles: the alert and the notices are alert
// messages, the status list, step strip and version columns static texts (their names and
// texts come from the widgets' accessible name and description). Safe to call more than once.
void InstallAccessibility();

}  // namespace tarn
