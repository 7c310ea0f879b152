#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wizard/report.h"

class QLabel;
class QPlainTextEdit;

namespace tarn {

class SkinButton;

// What a failure can tell beyond its alert's fixed text: the reasons as the log has them, and
// where the log and the run's report are.
struct AlertDetails {
    std::vector<std::string> reasons;
    std::string logFile;       // empty: the log has no file
    std::string reportFolder;  // where the report goes when the tool closes; empty: unknown
};

// How a run that a failure ended came out: the failure's error code, the report as it was
// written (or why not), and the log file (empty: none was kept).
struct RunEndFacts {
    int code = 0;
    ReportOutcome report;
    std::string logFile;
};

// What a details view shows: its title, its text (shown, read out and copied whole), and the
// file whose folder its folder button opens (empty: no such button).
struct DetailsContent {
    QString title;
    QString text;
    std::string folderOf;
    QString folderLabel;   // "Open log folder"
    QString folderOpened;  // "The log folder was opened."
};

// The details as shown and copied, one fact per line.
QString DetailsText(const AlertDetails& details, int code);
DetailsContent FailureDetailsContent(const AlertDetails& details, int code);
// After the run: where its report and its log are.
DetailsContent RunEndContent(const RunEndFacts& facts);

// A details view over the alert (or, with no parent, in a window of its own), in the alerts'
// grey with the blue frame: the text (selectable), "Copy", the folder button and "Close". Escape
// closes it too. The folder is opened off the GUI thread: a slow desktop portal does not freeze
// the view.
class FailureDetails : public QDialog {
  public:
    // `over` is the rectangle on the screen the view stands centred on.
    FailureDetails(QWidget* parent, DetailsContent content, const QRect& over, bool large);
    FailureDetails(QWidget* alert, const AlertDetails& details, int code, const QRect& over,
                   bool large);
    ~FailureDetails() override;
    FailureDetails(const FailureDetails&) = delete;
    FailureDetails& operator=(const FailureDetails&) = delete;

    QLabel* title;
    QPlainTextEdit* text;
    QLabel* status;  // what Copy or the folder button did
    SkinButton* copy;
    SkinButton* openFolder;
    SkinButton* close;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Copy();
    void OpenFolder();
    void FolderShown(const std::optional<std::string>& why);

    std::string folderOf_;
    QString folderOpened_;
    std::thread opener_;  // the desktop's answer to the folder button; joined before it ends
};

// Shows the run's end after a failure in a window of its own until the user closes it.
void ShowRunEnd(const RunEndFacts& facts, const QRect& over, bool large);

}  // namespace tarn
