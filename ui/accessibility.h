#pragma once

namespace tarn {

// The client area's object name; its interface puts the version table in the columns' place.
inline constexpr char kClientAreaName[] = "client";

// Gives the owner-drawn parts a screen reader's roles: the alert and the notices are alert
// messages, the status list, step strip and update note static texts (their names and texts
// come from the widgets' accessible name and description), "Save as default" a check box, the
// progress bar a progress bar with its value, and the version table's four columns one table
// read row by row. Safe to call more than once.
void InstallAccessibility();

}  // namespace tarn
