#include "ui/alert_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>

#include "ui/accessibility.h"
#include "ui/control_ids.h"
#include "ui/panel_style.h"
#include "ui/resources.h"
#include "ui/rich_text_box.h"
#include "ui/window_fonts.h"

namespace tarn {
namespace {

QRect ToQRect(const Box& b) {
    return QRect(b.x1, b.y1, b.width(), b.height());
}

}  // namespace

AlertDlg::AlertDlg(QWidget* parent, const AlertRequest& request, const Box& mainWindow, bool large,
                   Hooks hooks, AlertDetails details)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      hooks_(std::move(hooks)),
      code_(request.code),
      large_(large),
      detailsText_(std::move(details)) {
    setObjectName(ObjectName(ControlId::AlertWindow));
    InstallAccessibility();
    setModal(true);
    const bool speakerChoice = request.kind == AlertKind::SpeakerChoice;
    geometry_ = AlertGeometryFor(request.family, large, speakerChoice, mainWindow);
    setGeometry(ToQRect(geometry_.window));

    const int fontPixels = AlertFontPixels(large);
    const QFont buttonFont = MakeFont("Segoe UI", 500, fontPixels);
    const QFont listFont = MakeFont("Segoe UI", 400, fontPixels);

    ok = new SkinButton(this);
    ok->setObjectName(ObjectName(ControlId::AlertOk));
    cancel = new SkinButton(this);
    cancel->setObjectName(ObjectName(ControlId::AlertCancel));
    // The alert's buttons keep the ordinary arrow: only the window's own buttons get the hand.
    for (SkinButton* button : {ok, cancel}) button->setFont(buttonFont);
    ok->setGeometry(ToQRect(geometry_.ok));
    cancel->setGeometry(ToQRect(geometry_.cancel));
    ok->setText(QString::fromStdString(request.okLabel));
    cancel->setText(QString::fromStdString(request.cancelLabel));
    cancel->setVisible(!request.cancelLabel.empty());
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });

    list = new DropDownList(this, large, true);
    list->setObjectName(ObjectName(ControlId::AlertSpeakerList));
    list->hide();

    message = new QTextBrowser(this);
    message->setObjectName(ObjectName(ControlId::AlertMessage));
    message->setFrameStyle(QFrame::NoFrame);
    message->setOpenLinks(false);
    message->setOpenExternalLinks(false);
    message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    message->setFocusPolicy(Qt::NoFocus);
    message->setStyleSheet(
        QStringLiteral("QTextBrowser { background: %1; }").arg(kPanelGrey.name()));
    message->setGeometry(ToQRect(geometry_.message));
    // Only the kinds with links take clicks on the message; elsewhere it is inert.
    const bool linked = request.kind == AlertKind::WiFiConnectionLost ||
                        request.kind == AlertKind::UpdateToolAvailable;
    message->setTextInteractionFlags(linked ? Qt::LinksAccessibleByMouse : Qt::NoTextInteraction);
    message->setAttribute(Qt::WA_TransparentForMouseEvents, !linked);
    message->viewport()->setCursor(Qt::ArrowCursor);
    message->setContextMenuPolicy(Qt::NoContextMenu);
    message->viewport()->installEventFilter(this);
    connect(message, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (hooks_.openUrl && !url.isEmpty()) hooks_.openUrl(url.toString().toStdString());
    });
    FillMessage(request, large);
    // A screen reader announces the headline and reads the whole message.
    const QString text = QString::fromStdString(request.text);
    setAccessibleName(text.section(QLatin1Char('\n'), 0, 0).trimmed());
    setAccessibleDescription(text);
    list->setAccessibleName(QStringLiteral("Speaker"));
    // Filling moved the control's own caret to the end; a message taller than its box would
    // then open scrolled down to its last line, with the headline cut off above.
    message->moveCursor(QTextCursor::Start);
    message->verticalScrollBar()->setValue(0);

    if (speakerChoice && geometry_.list) {
        for (const std::string& name : request.speakerNames) {
            if (name.empty()) break;
            list->addItem(QString::fromStdString(name));
        }
        list->setFont(listFont);
        list->Place(ToQRect(*geometry_.list));
        if (list->count() > 0) list->setCurrentIndex(0);
        connect(list, &QComboBox::activated, this, [this](int index) {
            picked_ = index;
            if (hooks_.speakerPicked) hooks_.speakerPicked(index);
            list->update();
        });
        list->show();
        // Tab goes from the list to the buttons, left to right; the list has the focus first.
        setTabOrder(list, cancel);
        setTabOrder(cancel, ok);
        list->setFocus();
    }
    // A failure has details; a newer tool (302) is news, not a failure.
    if (IsFailureCode(code_)) {
        // Last in the Tab order, so the focus an alert opens with stays where it was.
        detailsLink = new LinkButton(QStringLiteral("Details"), this);
        detailsLink->setObjectName(QStringLiteral("alertDetails"));
        detailsLink->setFont(listFont);
        connect(detailsLink, &QPushButton::clicked, this, &AlertDlg::ShowDetails);
        PlaceDetailsLink();
    }
}

void AlertDlg::PlaceDetailsLink() {
    // Right of the line that holds the error code, or under it where that line is full.
    QTextDocument* document = message->document();
    // The widget lays its text out when it is first shown; the link's place is needed now.
    const QRect area = message->contentsRect().translated(message->geometry().topLeft());
    document->setTextWidth(area.width());
    QTextCursor code = document->find(QStringLiteral("Error code"));
    const QTextBlock block = code.isNull() ? document->lastBlock() : code.block();
    const QTextLayout* layout = block.layout();
    const int inBlock = code.isNull() ? block.length() - 1 : code.position() - block.position();
    const QTextLine line = layout->lineForTextPosition(std::max(0, inBlock));
    if (!line.isValid()) return;
    const QPointF blockCorner = document->documentLayout()->blockBoundingRect(block).topLeft();
    const QRectF lineRect = line.naturalTextRect().translated(blockCorner);
    const QPoint origin = area.topLeft();
    const QSize size = detailsLink->sizeHint();
    // On the line's baseline, so the link reads as a word of the text.
    const int aboveBaseline = detailsLink->BaselineOffset();
    const int gap = size.height() / 2;
    QPoint corner(origin.x() + qRound(lineRect.right()) + gap,
                  origin.y() + qRound(lineRect.top() + line.ascent()) - aboveBaseline);
    if (corner.x() + size.width() > area.right()) {
        corner = QPoint(origin.x() + qRound(lineRect.left()) - 2,
                        origin.y() + qRound(lineRect.bottom() + line.ascent()) - aboveBaseline);
    }
    detailsLink->setGeometry(QRect(corner, size));
}

void AlertDlg::ShowDetails() {
    if (details_) {
        details_->raise();
        return;
    }
    details_ = new FailureDetails(this, detailsText_, code_, frameGeometry(), large_);
    details_->open();
}

void AlertDlg::FillMessage(const AlertRequest& request, bool large) {
    const QStringList lines = QString::fromStdString(request.text).split(QLatin1Char('\n'));
    const AlertMessageFormat format = AlertMessageFormatFor(request.kind, large, lines.size());
    const int dpi = message->logicalDpiY();
    const double t = TypeScale(dpi, large);

    QTextDocument* document = message->document();
    document->clear();
    document->setDocumentMargin(1);
    QTextCursor cursor(document);
    for (int i = 0; i < lines.size(); ++i) {
        QTextCharFormat chars;
        chars.setFontFamilies({QStringLiteral("Segoe UI")});
        chars.setForeground(Qt::black);
        chars.setFontPointSize(ScaledTwips(i == 0 ? format.headlineTwips : format.bodyTwips, t) /
                               20.0);
        chars.setFontWeight(i == 1 && format.secondLineBold ? QFont::Bold : QFont::Normal);
        if (i == 0) {
            cursor.setBlockCharFormat(chars);
        } else {
            cursor.insertBlock(QTextBlockFormat(), chars);
        }
        if (format.lineTwips[i] > 0)
            SetExactLineHeight(cursor, TwipsToPixels(ScaledTwips(format.lineTwips[i], t), dpi),
                               chars.font(), message->viewport());
        cursor.insertText(lines[i], chars);
    }
    SpaceExactParagraphs(*document);
    // Links: every occurrence of each linked phrase, searched from the start.
    for (const AlertLink& link : request.links) {
        QTextCursor found(document);
        while (!(found = document->find(QString::fromStdString(link.text), found)).isNull()) {
            QTextCharFormat anchor;
            anchor.setAnchor(true);
            anchor.setAnchorHref(QString::fromStdString(link.url));
            anchor.setForeground(kAccentBlue);
            anchor.setFontUnderline(true);
            found.mergeCharFormat(anchor);
        }
    }
}

AlertReply AlertDlg::Reply() const {
    AlertReply reply;
    // Every result other than 1 counts as Cancel, including the 0 that reject() leaves when the
    // dialog is closed without a button.
    reply.answer = result() == 1 ? AlertAnswer::Ok : AlertAnswer::Cancel;
    reply.selectedSpeaker = picked_;
    return reply;
}

void AlertDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area(0, 0, geometry_.paintWidth + 2, geometry_.paintHeight + 2);
    painter.fillRect(area, kPanelGrey);
    painter.setPen(QPen(kAccentBlue, 2));
    painter.drawRect(area.adjusted(1, 1, -1, -1));
}

bool AlertDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != message->viewport()) return QDialog::eventFilter(watched, event);
    // Of the pointer input aimed at the message only left-button presses and releases reach
    // it, so that its links can be clicked; the wheel and the other buttons are dropped.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // Returning true swallows the event, so this is false, and the event goes on to the
            // browser, just for the left button.
            return static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton;
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

// QDialog's own handler, which turns Escape into reject(), is not called, so a key that arrives
// here leaves the result untouched.
void AlertDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape neither close the dialog nor move the focus.
    event->accept();
}

}  // namespace tarn
