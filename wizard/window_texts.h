#pragma once

// Texts of the wizard window that no page model carries: its title, and what some controls
// show before the models first fill them.
namespace tarn {

// The window's own title (the alert dialog is placed over the window that bears it).
inline constexpr char kMainWindowTitle[] = "Tarn";

// The update title before the speaker's name is known.
inline constexpr char kDefaultSpeakerName[] = "Brask Tarn Wireless";

// The version columns before the first version table is written (hidden until then).
inline constexpr char kLabelsPlaceholder[] =
    "New version\nCurrent version\nNew version\nCurrent version\nNew version:1.1\nCurrent "
    "version:1.0.2\nCountry or region:";
inline constexpr char kMasterPlaceholder[] = "MASTER\n1.3\n1.2\n1.3\n1.2";
inline constexpr char kSlavePlaceholder[] = "SLAVE\n1.3\n1.2\n1.3\n1.2";
inline constexpr char kStatusListInitial[] =
    "Downloading firmware\nUpdate Wi-Fi firmware \nReboot speaker\nUpdate master speaker "
    "\nUpdate slave speaker";

}  // namespace tarn
