#include "ui/failure_details.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>

#include "ui/open_folder.h"
#include "ui/panel_style.h"
#include "ui/skin_button.h"
#include "ui/window_fonts.h"

namespace tarn {

QString DetailsText(const AlertDetails& details, int code) {
    QStringList lines;
    lines << QStringLiteral("Error code: %1").arg(code);
    for (const std::string& reason : details.reasons)
        for (const QString& line : QString::fromStdString(reason).split(QLatin1Char('\n')))
            lines << QStringLiteral("Reason: ") + line;
    if (details.reasons.empty()) lines << QStringLiteral("Reason: none was recorded");
    lines << QString();
    lines << (details.logFile.empty()
                  ? QStringLiteral("Log: not kept (no log file could be opened)")
                  : QStringLiteral("Log: ") + QString::fromStdString(details.logFile));
    if (!details.reportFolder.empty())
        lines << QStringLiteral("Report: saved in %1 when the tool closes")
                     .arg(QString::fromStdString(details.reportFolder));
    return lines.join(QLatin1Char('\n'));
}

FailureDetails::FailureDetails(QWidget* alert, const AlertDetails& details, int code,
                               const QRect& over, bool large)
    : QDialog(alert, Qt::Dialog | Qt::FramelessWindowHint), logFile_(details.logFile) {
    setObjectName(QStringLiteral("failureDetails"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The window's key filter lets Escape through to this view only: it closes nothing else.
    setProperty("closesOnEscape", true);
    const QString shown = DetailsText(details, code);
    setAccessibleName(QStringLiteral("Details"));
    setAccessibleDescription(shown);

    const int pixels = large ? 22 : 15;
    const QFont body = MakeFont("Segoe UI", 400, pixels);
    title = new QLabel(QStringLiteral("Details"), this);
    title->setObjectName(QStringLiteral("failureDetailsTitle"));
    title->setFont(MakeFont("Segoe UI", 400, large ? 30 : 20));
    text = new QPlainTextEdit(shown, this);
    text->setObjectName(QStringLiteral("failureDetailsText"));
    text->setFont(body);
    text->setReadOnly(true);
    text->document()->setDocumentMargin(0);  // the text lines up under the title
    text->setFrameStyle(QFrame::NoFrame);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(242, 242, 242); }"));
    text->setAccessibleName(QStringLiteral("Details"));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("failureDetailsStatus"));
    status->setFont(body);
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);  // a reason may hold outside text
    const QFont buttonFont = MakeFont("Segoe UI", 500, pixels);
    copy = MakePanelButton(this, "failureDetailsCopy", "Copy", buttonFont);
    openFolder = MakePanelButton(this, "failureDetailsOpenFolder", "Open log folder", buttonFont);
    openFolder->setVisible(!logFile_.empty());  // no log file, no folder to show
    close = MakePanelButton(this, "failureDetailsClose", "Close", buttonFont);
    connect(copy, &QPushButton::clicked, this, &FailureDetails::Copy);
    connect(openFolder, &QPushButton::clicked, this, &FailureDetails::OpenFolder);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Centred on the alert, and kept on the screen that shows the alert whole.
    const QSize size = large ? QSize(750, 420) : QSize(500, 280);
    QRect place(QPoint(0, 0), size);
    place.moveCenter(over.center());
    const QScreen* screen = QGuiApplication::screenAt(over.center());
    if (screen && screen->availableGeometry().contains(over)) {
        const QRect room = screen->availableGeometry();
        place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - size.width()));
        place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - size.height()));
    }
    setGeometry(place);
    const int margin = large ? 18 : 12;
    const int buttonHeight = large ? 45 : 30;
    const int titleHeight = large ? 42 : 28;
    const int statusHeight = large ? 60 : 40;  // two lines
    title->setGeometry(margin, margin, size.width() - 2 * margin, titleHeight);
    const int buttonsTop = size.height() - margin - buttonHeight;
    const int statusTop = buttonsTop - margin / 2 - statusHeight;
    const int textTop = margin + titleHeight + margin / 2;
    text->setGeometry(margin, textTop, size.width() - 2 * margin, statusTop - textTop);
    status->setGeometry(margin, statusTop, size.width() - 2 * margin, statusHeight);
    int right = size.width() - margin;
    for (SkinButton* button : {close, openFolder, copy}) {
        if (button->isHidden()) continue;
        const int width = (button == openFolder ? 150 : 100) * (large ? 3 : 2) / 2;
        button->setGeometry(right - width, buttonsTop, width, buttonHeight);
        right -= width + margin / 2;
    }
    // Tab runs left to right along the buttons, then into the text.
    setTabOrder(copy, openFolder);
    setTabOrder(openFolder, close);
    setTabOrder(close, text);
    close->setFocus();
}

void FailureDetails::Copy() {
    QGuiApplication::clipboard()->setText(text->toPlainText());
    status->setText(QStringLiteral("The details were copied."));
}

void FailureDetails::OpenFolder() {
    const auto why = ShowFolderOf(logFile_);
    status->setText(why ? QStringLiteral("The folder could not be opened: ") +
                              QString::fromStdString(*why)
                        : QStringLiteral("The log folder was opened."));
}

void FailureDetails::paintEvent(QPaintEvent*) {
    PaintFramedPanel(*this, 2);
}

}  // namespace tarn
