#pragma once

#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <functional>
#include <optional>
#include <string>

#include "ui/alert_layout.h"
#include "ui/drop_down_list.h"
#include "ui/failure_details.h"
#include "ui/link_button.h"
#include "ui/skin_button.h"
#include "wizard/wizard_view.h"

namespace tarn {

// The modal alert: the message with a large first line and its links, one or two buttons by
// kind, and for the speaker choice the list of names. Ends with 1 ("OK") or 2 ("Cancel").
// An alert with an error code has a "Details" link beside the code's line, which opens the
// reasons and the places of the log and the report over it.
class AlertDlg : public QDialog {
  public:
    struct Hooks {
        std::function<void(int)> speakerPicked;           // sets selectedSpeaker at once
        std::function<void(const std::string&)> openUrl;  // a link was clicked
    };

    // `mainWindow` is the outer rectangle of the main window on the screen.
    AlertDlg(QWidget* parent, const AlertRequest& request, const Box& mainWindow, bool largeScreen,
             Hooks hooks, AlertDetails details = {});

    AlertReply Reply() const;
    const AlertGeometry& geometryOfLayout() const { return geometry_; }

    QTextBrowser* message;
    DropDownList* list;
    SkinButton* ok;                     // 1
    SkinButton* cancel;                 // 2
    LinkButton* detailsLink = nullptr;  // alerts with an error code only
    FailureDetails* openDetails() const { return details_.data(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillMessage(const AlertRequest& request, bool largeScreen);
    void PlaceDetailsLink();
    void ShowDetails();

    AlertGeometry geometry_;
    Hooks hooks_;
    std::optional<int> picked_;
    int code_ = 0;
    bool large_ = false;
    AlertDetails detailsText_;
    QPointer<FailureDetails> details_;
};

}  // namespace tarn
