#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

class QLabel;

namespace tarn {

class SkinButton;

// The window's object names of a notice and of its details, for finding them.
inline constexpr const char* kNoticeBoxName = "noticeBox";
inline constexpr const char* kNoticeDetailsName = "noticeDetails";

// The whole text of a notice over the middle of the window, in the alerts' grey with the blue
// frame, with "OK"; or a window of its own where there is no main window yet. Never modal.
class NoticeDetails : public QWidget {
  public:
    NoticeDetails(QWidget* window, const QString& text, bool large);

    QLabel* message;
    SkinButton* ok;

    // Where it stands on the window's client area, in pixels.
    static QRect PlaceOn(const QSize& client);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small message of the tool's own, not one of the wizard's numbered alerts (device access,
// update lock): a strip in the footer band between the maker's name and the page buttons,
// where no page shows text or pictures. It shows the notice's first sentence, "Details" for the
// rest and "OK" to dismiss it; it never blocks, and a newer notice stands over an older one
// until it goes.
class NoticeBox : public QWidget {
  public:
    NoticeBox(QWidget* client, std::string id, const QString& text, bool large);
    ~NoticeBox() override;

    const std::string& id() const { return id_; }
    QLabel* message;      // the headline
    SkinButton* details;  // hidden when the headline is the whole text
    SkinButton* ok;
    NoticeDetails* openDetails() const { return details_.data(); }

    // Where the strip stands on the window's client area, in pixels.
    static QRect PlaceOn(const QSize& client);
    // The first sentence of a text: up to its first full stop followed by a blank.
    static QString Headline(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ShowDetails();

    std::string id_;
    QString text_;
    bool large_;
    QPointer<NoticeDetails> details_;
};

// Shows a notice over `parent` (or on its own when null). May be called from any thread: the
// box is made on the GUI thread and the caller does not wait. Whether a text is shown once is
// up to the caller (SpeakerAccessNotice, LogindInhibitor give their texts once).
void ShowNoticeBox(QWidget* parent, const std::string& text, const std::string& id = {});

// Closes the notices of `window` with this id, or all of them for an empty id (an unattended
// run answers them at once), with their details.
void CloseNoticeBoxes(QWidget* window, const std::string& id = {});

}  // namespace tarn
