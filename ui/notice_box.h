#pragma once

#include <QWidget>
#include <string>

class QLabel;

namespace tarn {

class SkinButton;

// The window's object name of a notice box, for finding it.
inline constexpr const char* kNoticeBoxName = "noticeBox";

// A small message of the tool's own beside the wizard, not one of its numbered alerts (device
// access, update lock), drawn like the alerts: grey with a blue frame, the window's font, an "OK"
// button. It stands in the lower left of the window, where no page shows its status lines, and
// never blocks: the window and the update go on while it is open.
class NoticeBox : public QWidget {
  public:
    NoticeBox(QWidget* window, const QString& text, bool large);

    QLabel* message;
    SkinButton* ok;

    // Where a notice stands on the window's client area, in pixels.
    static QRect PlaceOn(const QSize& client, bool large);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows a notice over `parent` (or on its own when null). May be called from any thread: the
// box is made on the GUI thread and the caller does not wait. Whether a text is shown once is
// up to the caller (SpeakerAccessNotice, LogindInhibitor give their texts once).
void ShowNoticeBox(QWidget* parent, const std::string& text);

// Closes every open notice of `window` (an unattended run answers them at once).
void CloseNoticeBoxes(QWidget* window);

}  // namespace tarn
