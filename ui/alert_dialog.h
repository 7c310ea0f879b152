#pragma once

#include <QDialog>
#include <QTextBrowser>
#include <functional>
#include <optional>
#include <string>

#include "ui/alert_layout.h"
#include "ui/drop_down_list.h"
#include "ui/skin_button.h"
#include "wizard/wizard_view.h"

namespace tarn {

// The modal alert: the message with a large first line and its links, one or two buttons by
// kind, and for the speaker choice the list of names. Ends with 1 ("OK") or 2 ("Cancel").
class AlertDlg : public QDialog {
  public:
    struct Hooks {
        std::function<void(int)> speakerPicked;           // sets selectedSpeaker at once
        std::function<void(const std::string&)> openUrl;  // a link was clicked
    };

    // `mainWindow` is the outer rectangle of the main window on the screen.
    AlertDlg(QWidget* parent, const AlertRequest& request, const Box& mainWindow, bool largeScreen,
             Hooks hooks);

    AlertReply Reply() const;
    const AlertGeometry& geometryOfLayout() const { return geometry_; }

    QTextBrowser* message;
    DropDownList* list;
    SkinButton* ok;      // 1
    SkinButton* cancel;  // 2

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillMessage(const AlertRequest& request, bool largeScreen);

    AlertGeometry geometry_;
    Hooks hooks_;
    std::optional<int> picked_;
};

}  // namespace tarn
