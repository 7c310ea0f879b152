#pragma once

#include <QDialog>
#include <string>
#include <vector>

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

// The details as shown and copied, one fact per line.
QString DetailsText(const AlertDetails& details, int code);

// The details of a failure over its alert, in the alerts' grey with the blue frame: the text
// (selectable), "Copy", "Open log folder" and "Close". Escape closes it too.
class FailureDetails : public QDialog {
  public:
    // `over` is the alert's rectangle on the screen; the details stand centred on it.
    FailureDetails(QWidget* alert, const AlertDetails& details, int code, const QRect& over,
                   bool large);

    QLabel* title;
    QPlainTextEdit* text;
    QLabel* status;  // what Copy or Open log folder did
    SkinButton* copy;
    SkinButton* openFolder;
    SkinButton* close;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Copy();
    void OpenFolder();

    std::string logFile_;
};

}  // namespace tarn
