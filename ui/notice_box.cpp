/*
 * Puts short messages over the main window without stopping it. ShowNoticeBox only queues the work
 * to the application object; once that runs, it makes either a strip (NoticeBox) on the window's
 * client widget or, without a parent, a free-standing panel with the whole text (NoticeDetails).
 * The strip opens its own details panel on demand and holds it through a QPointer, so either of
 * the two may close first. Both widgets delete themselves when closed, so a caller must not keep a
 * plain pointer to one.
 */
#include "ui/notice_box.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ui/design_canvas.h"
#include "ui/panel_style.h"
#include "ui/skin_button.h"
#include "ui/window_fonts.h"

namespace tarn {
namespace {

// Canvas places. The strip lies in the footer band, right of the maker's name and left of the
// leftmost page button ("Back" on the last page starts at 650); the details stand over the
// middle of the window.
constexpr Box kStripPlace{170, 502, 640, 558};
constexpr Box kDetailsPlace{262, 140, 762, 420};

QRect OnClient(const Box& canvas, const QSize& client) {
    const Box b = DesignRect(canvas, client.width(), client.height(), RectMode::Canvas);
    return QRect(b.x1, b.y1, b.width(), b.height());
}

// An existing window is judged by its real width: 1100 pixels still counts as normal, 1101 as
// large. Without a window the primary screen decides, and no screen at all means the normal
// layout.
bool LargeWindow(const QWidget* window) {
    if (window) return window->width() > 1100;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && IsLargeScreen(screen->geometry().width());
}

SkinButton* MakeButton(QWidget* parent, const char* name, const char* label, int pixels) {
    return MakePanelButton(parent, name, QString::fromLatin1(label),
                           MakeFont("Segoe UI", 500, pixels));
}

QLabel* MakeText(QWidget* parent, const char* name, const QString& text, int pixels) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(MakeFont("Segoe UI", 400, pixels));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);  // outside text (a device path) is never markup
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace

QRect NoticeDetails::PlaceOn(const QSize& client) {
    return OnClient(kDetailsPlace, client);
}

// With a null `window` the panel becomes a top-level window without a title bar, sized here by
// hand, since there is no client area for PlaceOn to work from.
NoticeDetails::NoticeDetails(QWidget* window, const QString& text, bool large)
    : QWidget(window, window ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QString::fromLatin1(kNoticeDetailsName));
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Notice"));
    setAccessibleDescription(text);
    const int pixels = large ? 22 : 15;
    message = MakeText(this, "noticeText", text, pixels);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ok = MakeButton(this, "noticeOk", "OK", pixels);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    const QRect place =
        window ? PlaceOn(window->size()) : QRect(0, 0, large ? 750 : 500, large ? 420 : 280);
    setGeometry(place);
    const int margin = large ? 18 : 12;
    const QSize button(large ? 150 : 100, large ? 45 : 30);
    // OK sits in the bottom right corner and the text takes what is left above it. For a normal
    // panel of 500 by 280, OK starts at (388, 238), and the text is 476 by 214 from (12, 12),
    // which leaves one margin of 12 between them.
    ok->setGeometry(place.width() - margin - button.width(),
                    place.height() - margin - button.height(), button.width(), button.height());
    message->setGeometry(margin, margin, place.width() - 2 * margin,
                         place.height() - 3 * margin - button.height());
}

void NoticeDetails::paintEvent(QPaintEvent*) {
    PaintFramedPanel(*this, 2);
}

QRect NoticeBox::PlaceOn(const QSize& client) {
    return OnClient(kStripPlace, client);
}

QString NoticeBox::Headline(const QString& text) {
    // The blank must follow the stop, so "Version 1.2 is ready" is not cut at the dot, while
    // "Saved. Restart now." gives "Saved." with its stop kept. A text of one sentence comes back
    // whole, which is what hides "Details" in the constructor.
    const qsizetype stop = text.indexOf(QStringLiteral(". "));
    return stop < 0 ? text : text.left(stop + 1);
}

NoticeBox::NoticeBox(QWidget* client, std::string id, const QString& text, bool large)
    : QWidget(client), id_(std::move(id)), text_(text), large_(large) {
    setObjectName(QString::fromLatin1(kNoticeBoxName));
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Notice"));
    setAccessibleDescription(text);
    const int pixels = large ? 22 : 15;
    const QString headline = Headline(text);
    message = MakeText(this, "noticeText", headline, pixels);
    message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    details = MakeButton(this, "noticeDetailsButton", "Details", pixels);
    details->setVisible(headline != text);
    connect(details, &QPushButton::clicked, this, &NoticeBox::ShowDetails);
    ok = MakeButton(this, "noticeOk", "OK", pixels);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    const QRect place = PlaceOn(client->size());
    setGeometry(place);
    const int margin = large ? 9 : 6;
    const QSize button(large ? 90 : 60, large ? 39 : 26);
    const int top = (place.height() - button.height()) / 2;
    // The strip is laid out from the right, with `right` as the edge still free. In a normal strip
    // of 470 by 56, OK starts at 404, "Details" at 308, and the headline runs from 8 to 302;
    // without "Details" it runs on to 398.
    int right = place.width() - margin;
    ok->setGeometry(right - button.width(), top, button.width(), button.height());
    right -= button.width() + margin;
    // isVisible() would be false here for both buttons, as the strip itself is not shown yet;
    // isVisibleTo() asks whether the button will show together with the strip.
    if (details->isVisibleTo(this)) {
        const int wide = button.width() * 3 / 2;
        details->setGeometry(right - wide, top, wide, button.height());
        right -= wide + margin;
    }
    message->setGeometry(margin + 2, 2, right - margin - 2, place.height() - 4);
}

NoticeBox::~NoticeBox() {
    // The details are a sibling of the strip, not its child, so Qt does not remove them with it.
    // The pointer is null when the user has already closed them.
    if (details_) details_->close();
}

void NoticeBox::ShowDetails() {
    // One strip has at most one details panel: a second click brings the open one to the front.
    if (details_) {
        details_->raise();
        return;
    }
    // The client widget is the parent because a child of the strip would be clipped to the strip,
    // and because PlaceOn counts in client coordinates.
    details_ = new NoticeDetails(parentWidget(), text_, large_);
    details_->show();
    details_->raise();
    details_->ok->setFocus(Qt::OtherFocusReason);
}

void NoticeBox::paintEvent(QPaintEvent*) {
    PaintFramedPanel(*this, 1);
}

void ShowNoticeBox(QWidget* parent, const std::string& text, const std::string& id) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QPointer<QWidget> owner(parent);
    // A null `owner` alone could mean either no parent or one destroyed while the call was
    // waiting. This flag tells them apart: the first gets a window of its own, the second gets
    // nothing.
    const bool hadParent = parent != nullptr;
    const QString message = QString::fromStdString(text);
    // The call is queued even when the caller is on the GUI thread, so no box exists yet when
    // ShowNoticeBox returns; the event loop has to run first.
    QMetaObject::invokeMethod(
        app,
        [owner, hadParent, message, id] {
            if (hadParent && !owner) return;  // the window went away meanwhile
            QWidget* shown = nullptr;
            if (!owner) {
                // No main window yet: the whole text in a window of its own.
                shown = new NoticeDetails(nullptr, message, LargeWindow(nullptr));
            } else {
                // On the window's client area when it has one, so the notice moves with it.
                QWidget* host = owner.data();
                const auto clients = host->findChildren<QWidget*>(QStringLiteral("client"),
                                                                  Qt::FindDirectChildrenOnly);
                if (!clients.isEmpty()) host = clients.front();
                // The layout follows the whole window's width, not that of the client widget the
                // strip is placed on.
                shown = new NoticeBox(host, id, message, LargeWindow(owner.data()));
            }
            shown->show();
            shown->raise();
            QAccessibleEvent event(shown, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        },
        Qt::QueuedConnection);
}

void CloseNoticeBoxes(QWidget* window, const std::string& id) {
    if (!window) return;
    // NoticeBox declares no Q_OBJECT, so its type does not set it apart from other widgets in this
    // search; the object name does, and no other kind of widget may carry it. Closing only
    // schedules the deletion, so the list stays valid through the loop.
    for (NoticeBox* box : window->findChildren<NoticeBox*>(QString::fromLatin1(kNoticeBoxName)))
        if (id.empty() || box->id() == id) box->close();
    // For a given id, the details go with their box, in its destructor. Only a call for all
    // notices closes every details panel directly.
    if (!id.empty()) return;
    for (QWidget* details : window->findChildren<QWidget*>(QString::fromLatin1(kNoticeDetailsName)))
        details->close();
}

}  // namespace tarn
