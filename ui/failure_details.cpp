/*
 * Composes the plain text and labels of a details view and shows them in a frameless dialog laid
 * out by hand. DetailsText and RunEndContent turn the facts into lines. FailureDetailsContent and
 * RunEndContent also choose the file whose folder the view's button opens, and the constructor
 * builds the widgets from that content. Copy takes the text as it stands in the view. OpenFolder
 * starts a thread for the desktop call, and that thread posts FolderShown back to the GUI thread.
 * The destructor joins the thread, so the view outlives the work that points at it.
 */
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
namespace {

// An empty path means that no log was kept. That is said in words, so the line is there in both
// cases.
QString LogLine(const std::string& logFile) {
    return logFile.empty() ? QStringLiteral("Log: not kept (no log file could be opened)")
                           : QStringLiteral("Log: ") + QString::fromStdString(logFile);
}

}  // namespace

// Each line of a reason gets its own "Reason: " prefix, so one fact never spans two lines. The
// reasons "disk full" and "write failed\nretry failed" give three such lines. With no reasons one
// line says so, and the report line is left out when its folder is unknown.
QString DetailsText(const AlertDetails& details, int code) {
    QStringList lines;
    lines << QStringLiteral("Error code: %1").arg(code);
    for (const std::string& reason : details.reasons)
        for (const QString& line : QString::fromStdString(reason).split(QLatin1Char('\n')))
            lines << QStringLiteral("Reason: ") + line;
    if (details.reasons.empty()) lines << QStringLiteral("Reason: none was recorded");
    lines << QString();
    lines << LogLine(details.logFile);
    if (!details.reportFolder.empty())
        lines << QStringLiteral("Report: saved in %1 when the tool closes")
                     .arg(QString::fromStdString(details.reportFolder));
    return lines.join(QLatin1Char('\n'));
}

DetailsContent FailureDetailsContent(const AlertDetails& details, int code) {
    return {QStringLiteral("Details"), DetailsText(details, code), details.logFile,
            QStringLiteral("Open log folder"), QStringLiteral("The log folder was opened.")};
}

DetailsContent RunEndContent(const RunEndFacts& facts) {
    const ReportOutcome& report = facts.report;
    QStringList lines;
    lines << QStringLiteral("The update did not finish: error code %1.").arg(facts.code);
    lines << QString();
    lines << (report.written ? QStringLiteral("Report: ") + QString::fromStdString(report.path)
                             : QStringLiteral("Report: could not be written to %1: %2")
                                   .arg(QString::fromStdString(report.path),
                                        QString::fromStdString(report.error)));
    lines << LogLine(facts.logFile);
    // The report's folder where there is a report; the log's otherwise.
    const QString shown = lines.join(QLatin1Char('\n'));
    // The button follows the file that exists: the report if it was written, else the log. If the
    // log path is empty as well, the constructor hides the button, since folderOf is then empty.
    if (report.written)
        return {QStringLiteral("Update report"), shown, report.path,
                QStringLiteral("Open report folder"),
                QStringLiteral("The report folder was opened.")};
    return {QStringLiteral("Update report"), shown, facts.logFile,
            QStringLiteral("Open log folder"), QStringLiteral("The log folder was opened.")};
}

FailureDetails::FailureDetails(QWidget* alert, const AlertDetails& details, int code,
                               const QRect& over, bool large)
    : FailureDetails(alert, FailureDetailsContent(details, code), over, large) {}

// The initialisers move only folderOf and folderOpened out of `content`. Its title, text and
// folderLabel are still whole for the body below. Read the two moved strings through the members
// from here on.
FailureDetails::FailureDetails(QWidget* parent, DetailsContent content, const QRect& over,
                               bool large)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      folderOf_(std::move(content.folderOf)),
      folderOpened_(std::move(content.folderOpened)) {
    setObjectName(QStringLiteral("failureDetails"));
    // Closing deletes the object, so a view with this flag must be created with new. ShowRunEnd,
    // whose view is a local variable, clears the flag again.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window's key filter lets Escape through to this view only: it closes nothing else.
    setProperty("closesOnEscape", true);
    setWindowTitle(content.title);
    setAccessibleName(content.title);
    setAccessibleDescription(content.text);

    const int pixels = large ? 22 : 15;
    const QFont body = MakeFont("Segoe UI", 400, pixels);
    title = new QLabel(content.title, this);
    title->setObjectName(QStringLiteral("failureDetailsTitle"));
    title->setFont(MakeFont("Segoe UI", 400, large ? 30 : 20));
    text = new QPlainTextEdit(content.text, this);
    text->setObjectName(QStringLiteral("failureDetailsText"));
    text->setFont(body);
    text->setReadOnly(true);
    text->document()->setDocumentMargin(0);  // the text lines up under the title
    text->setFrameStyle(QFrame::NoFrame);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; }").arg(kPanelGrey.name()));
    text->setAccessibleName(content.title);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("failureDetailsStatus"));
    status->setFont(body);
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);  // a reason may hold outside text
    const QFont buttonFont = MakeFont("Segoe UI", 500, pixels);
    copy = MakePanelButton(this, "failureDetailsCopy", QStringLiteral("Copy"), buttonFont);
    openFolder = MakePanelButton(this, "failureDetailsOpenFolder", content.folderLabel, buttonFont);
    openFolder->setVisible(!folderOf_.empty());  // no file, no folder to show
    close = MakePanelButton(this, "failureDetailsClose", QStringLiteral("Close"), buttonFont);
    connect(copy, &QPushButton::clicked, this, &FailureDetails::Copy);
    connect(openFolder, &QPushButton::clicked, this, &FailureDetails::OpenFolder);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Centred on the alert, and kept on the screen that shows the alert whole.
    const QSize size = large ? QSize(750, 420) : QSize(500, 280);
    QRect place(QPoint(0, 0), size);
    // Centring may push the view past a screen edge, which the clamps below undo. An alert that is
    // partly off the screen, or whose centre is on no screen, leaves the view simply centred on
    // it.
    place.moveCenter(over.center());
    const QScreen* screen = QGuiApplication::screenAt(over.center());
    if (screen && screen->availableGeometry().contains(over)) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 a 500
        // pixel wide view may start at 1420 at most.
        place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - size.width()));
        place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - size.height()));
    }
    setGeometry(place);
    const int margin = large ? 18 : 12;
    const int buttonHeight = large ? 45 : 30;
    const int titleHeight = large ? 42 : 28;
    const int statusHeight = large ? 60 : 40;  // two lines
    title->setGeometry(margin, margin, size.width() - 2 * margin, titleHeight);
    // The rows are measured from both ends and the text takes what is left. In the small layout
    // the buttons start at 280 - 12 - 30 = 238, the status at 238 - 6 - 40 = 192 and the text at
    // 46, so the text is 146 high.
    const int buttonsTop = size.height() - margin - buttonHeight;
    const int statusTop = buttonsTop - margin / 2 - statusHeight;
    const int textTop = margin + titleHeight + margin / 2;
    text->setGeometry(margin, textTop, size.width() - 2 * margin, statusTop - textTop);
    status->setGeometry(margin, statusTop, size.width() - 2 * margin, statusHeight);
    int right = size.width() - margin;
    // Placed from the right edge leftwards, so a hidden folder button leaves no hole: Copy moves
    // up beside Close. The test is isHidden(), since isVisible() is false for every child until
    // the dialog itself is shown.
    for (SkinButton* button : {close, openFolder, copy}) {
        if (button->isHidden()) continue;
        // The large layout is one and a half times the small one: 150 becomes 225 and 100 becomes
        // 150. The multiplication comes first, as 3 / 2 alone would be 1 in whole numbers.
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

FailureDetails::~FailureDetails() {
    // The thread holds `this` for its posted call, so it must end before the object does. Closing
    // the view while the desktop is still answering therefore waits here.
    if (opener_.joinable()) opener_.join();
}

void FailureDetails::Copy() {
    QGuiApplication::clipboard()->setText(text->toPlainText());
    status->setText(QStringLiteral("The details were copied."));
}

void FailureDetails::OpenFolder() {
    // Assigning to a std::thread that is still joinable ends the program, so the finished one is
    // joined first. The wait is short, because the button comes back on only after that thread has
    // posted its answer.
    if (opener_.joinable()) opener_.join();  // the button stays off until the last one answered
    openFolder->setEnabled(false);
    status->setText(QStringLiteral("Opening the folder…"));
    // The thread works on its own copy of the path and touches no widget. The result goes back as
    // a queued call, because widgets may be used on the GUI thread only.
    opener_ = std::thread([this, file = folderOf_] {
        const auto why = ShowFolderOf(file);
        // Dropped by Qt when the view is gone by then; its destructor waits for this thread.
        QMetaObject::invokeMethod(
            this, [this, why] { FolderShown(why); }, Qt::QueuedConnection);
    });
}

// An empty `why` means success and shows the sentence that came with the content. Either way the
// button is enabled again, so a failed try can be repeated.
void FailureDetails::FolderShown(const std::optional<std::string>& why) {
    openFolder->setEnabled(true);
    status->setText(why ? QStringLiteral("The folder could not be opened: ") +
                              QString::fromStdString(*why)
                        : folderOpened_);
}

void FailureDetails::paintEvent(QPaintEvent*) {
    PaintFramedPanel(*this, 2);
}

void ShowRunEnd(const RunEndFacts& facts, const QRect& over, bool large) {
    FailureDetails view(nullptr, RunEndContent(facts), over, large);
    view.setAttribute(Qt::WA_DeleteOnClose, false);  // it lives on this stack
    // Blocks in a local event loop until the view closes, so `facts` need only live as long as
    // this call.
    view.exec();
}

}  // namespace tarn
