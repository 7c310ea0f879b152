/*
 * Shows short notices without holding up the caller. ShowNoticeBox queues the work to the
 * application object's thread, where a NoticeBox is built on the window's "client" child, or as a
 * frameless window of its own when there is no parent. The box lays itself out once, in its
 * constructor, and frees itself when closed, by its OK button or by CloseNoticeBoxes, which finds
 * boxes by object name.
 */
#include "ui/notice_box.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "ui/design_canvas.h"
#include "ui/skin_button.h"
#include "ui/window_fonts.h"

namespace tarn {
namespace {

const QColor kNoticeGrey(242, 242, 242);
const QColor kAccentBlue(0, 120, 215);

// Canvas place: left of the status list and above the footer band, clear of every page's
// texts and buttons.
constexpr Box kNoticePlace{14, 300, 334, 490};

// A given widget is judged by its own width: 1100 lies between the two client widths, 1024 and
// 1536. With neither widget nor screen the answer is the normal layout.
bool LargeWindow(const QWidget* window) {
    if (window) return window->width() > 1100;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && IsLargeScreen(screen->geometry().width());
}

}  // namespace

QRect NoticeBox::PlaceOn(const QSize& client, bool) {
    const Box b = DesignRect(kNoticePlace, client.width(), client.height(), RectMode::Canvas);
    return QRect(b.x1, b.y1, b.width(), b.height());
}

NoticeBox::NoticeBox(QWidget* window, const QString& text, bool large)
    : QWidget(window, window ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QString::fromLatin1(kNoticeBoxName));
    // close() also deletes the box, so a pointer to it, or to its message and ok, must not be kept
    // past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Notice"));
    setAccessibleDescription(text);
    const int pixels = large ? 22 : 15;
    message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("noticeText"));
    message->setFont(MakeFont("Segoe UI", 400, pixels));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::NoTextInteraction);
    ok = new SkinButton(this);
    ok->setObjectName(QStringLiteral("noticeOk"));
    ok->setText(QStringLiteral("OK"));
    ok->setFont(MakeFont("Segoe UI", 500, pixels));
    ok->setAccessibleName(QStringLiteral("OK"));
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    // Without a window the size is that of kNoticePlace, 334 - 14 = 320 by 490 - 300 = 190, or 1.5
    // times that when large.
    const QRect place =
        window ? PlaceOn(window->size(), large) : QRect(0, 0, large ? 480 : 320, large ? 285 : 190);
    setGeometry(place);
    const int margin = large ? 18 : 12;
    const QSize button(large ? 150 : 100, large ? 45 : 30);
    ok->setGeometry(place.width() - margin - button.width(),
                    place.height() - margin - button.height(), button.width(), button.height());
    // Three margins are taken from the height: above the text, between text and button, and below
    // the button. At 320 x 190 the text is 190 - 36 - 30 = 124 high and ends at y = 136, 12 above
    // the button.
    message->setGeometry(margin, margin, place.width() - 2 * margin,
                         place.height() - 3 * margin - button.height());
}

void NoticeBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kNoticeGrey);
    painter.setPen(QPen(kAccentBlue, 2));
    // The two-pixel pen is centred on the line, so an inset of one keeps the whole frame inside
    // the widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void ShowNoticeBox(QWidget* parent, const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QPointer<QWidget> owner(parent);
    // A null owner alone can't tell a parent destroyed before the queued call runs from one never
    // given; this flag does.
    const bool hadParent = parent != nullptr;
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        app,
        [owner, hadParent, message] {
            if (hadParent && !owner) return;  // the window went away meanwhile
            // On the window's client area when it has one, so the notice moves with it.
            QWidget* host = owner.data();
            if (host) {
                const auto children = host->findChildren<QWidget*>(QStringLiteral("client"),
                                                                   Qt::FindDirectChildrenOnly);
                if (!children.isEmpty()) host = children.front();
            }
            auto* box = new NoticeBox(host, message, LargeWindow(host));
            box->show();
            box->raise();
            QAccessibleEvent shown(box, QAccessible::Alert);
            QAccessible::updateAccessibility(&shown);
        },
        Qt::QueuedConnection);
}

void CloseNoticeBoxes(QWidget* window) {
    if (!window) return;
    // The search covers all descendants, so it reaches boxes placed on the client area. Notices
    // shown without a parent are not found.
    for (QWidget* box : window->findChildren<QWidget*>(QString::fromLatin1(kNoticeBoxName)))
        box->close();
}

}  // namespace tarn
