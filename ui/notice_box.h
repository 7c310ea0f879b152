#pragma once

#include <string>

class QWidget;

namespace tarn {

// The window's object name of a notice box, for finding it.
inline constexpr const char* kNoticeBoxName = "noticeBox";

// A small message of the tool's own beside the wizard, not one of its numbered alerts: a
// warning box over `parent` (or on its own when null) that does not block the window. May be
// called from any thread: the box is made on the GUI thread and the caller does not wait.
// Whether a text is shown once is up to the caller (SpeakerAccessNotice, SleepInhibitor give
// their texts once).
void ShowNoticeBox(QWidget* parent, const std::string& text);

}  // namespace tarn
