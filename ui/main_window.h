#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/alert_dialog.h"
#include "ui/busy_animation.h"
#include "ui/close_question.h"
#include "ui/control_ids.h"
#include "ui/design_canvas.h"
#include "ui/drop_down_list.h"
#include "ui/icon_button.h"
#include "ui/progress_bar.h"
#include "ui/skin_button.h"
#include "ui/status_panel.h"
#include "ui/window_fonts.h"
#include "wizard/page_content.h"

namespace tarn {

struct WindowOptions {
    // The primary screen's size; taken from the screen when not given (tests and screenshots
    // choose the layout with it).
    std::optional<int> screenWidth;
    std::optional<int> screenHeight;
};

// What the window's buttons and pickers do; the front end connects them to the wizard.
struct WindowHandlers {
    std::function<void()> next, back, update, close, link, regionDropDown;
    std::function<void(int)> regionChange;
    std::function<void(bool)> saveAsDefaultChanged;
    std::function<void(int)> speakerPicked;
    std::function<void(const std::string&)> openUrl;
};

class RegionPicker;

// The wizard window: a caption-less window with a one-pixel border around a 1024 x 560 client
// (1536 x 840 on screens wider than 1920 pixels), one set of controls rearranged per page.
// Everything here runs on the GUI thread.
class MainWindow : public QWidget {
  public:
    MainWindow(WindowOptions options, int lgIndex);
    ~MainWindow() override;

    WindowHandlers handlers;

    // Layout.
    bool largeLayout = false;
    int clientWidth = 0;
    int clientHeight = 0;
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    QRect DesignRect(const Box& canvas, RectMode mode = RectMode::Canvas) const;
    QWidget* client() const { return client_; }
    // Drags offered to the platform's own move, and those it took (the rest follow the
    // pointer in the window).
    int systemMoveRequests() const { return systemMoveRequests_; }
    int systemMoves() const { return systemMoves_; }

    // The page switch and the other changes the wizard asks for.
    void ApplyPage(const PageContent& page);
    void SetBar(int perMille);
    void SetPercentText(const std::string& text);
    void SetBarVisible(bool visible);
    void SetPercentVisible(bool visible);
    void ShowStepStrip(int index);
    void ShowStatusList(const StatusListModel& list);
    void ShowVersionTable(const VersionTableModel& table);
    void ShowSpeakerTitle(const std::string& title, const std::string& namesColumn);
    void SetSweepCounter(const std::string& text);
    void FocusRegionPicker();
    void OpenRegionList();
    void EnlargeRegionPicker();
    // The wizard's own close (its close button, an alert's "Exit", Ctrl-C): never questioned.
    // Any other close (the desktop's, the session's) asks first while the update runs.
    void CloseForWizard();

    // A fill through the whole window (its origin is the outer corner), kept until the next
    // paint of the page area.
    void FillWindowArea(const QRect& windowRect, const QColor& colour);
    void FillCanvasArea(const Box& canvas, const QColor& colour);

    std::unique_ptr<AlertDlg> MakeAlert(const AlertRequest& request, AlertDetails details = {});

    // The controls, by their members.
    SkinButton* nextButton;
    SkinButton* backButton;
    SkinButton* closeButton;
    SkinButton* updateButton;
    SkinButton* linkButton;
    BusyAnimation* searchAnimation;
    QLabel* guidePicture;
    QLabel* logoPicture;
    DropDownList* languagePicker;
    RegionPicker* regionPicker;
    CIconButton* saveAsDefault;
    ProgressBar* progressBar;
    std::array<QLabel*, 5> checkMarks{};
    std::array<QLabel*, 2> topPanelIcons{};
    std::unique_ptr<StatusPanel> panel;
    QLabel* Label(ControlId id) const;
    const WindowFonts& fonts() const { return fonts_; }

    // Set by every page switch that rearranges the page; the next paint draws the footer band.
    std::atomic<int> footerPending{0};
    // The page last applied; none before the first.
    std::optional<WizardPage> shownPage() const { return shownPage_; }
    // What the last paint drew: whether the footer band was among it, and the version frame's
    // lines in client pixels.
    bool lastPaintDrewFooter() const { return lastPaintDrewFooter_; }
    // The question a close from the desktop raises during the update, while it is open.
    AlertDlg* closeQuestion() const { return closeQuestion_.dialog(); }
    const std::vector<QLine>& lastFrameLines() const { return lastFrameLines_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether a key aimed at `watched` goes to an open drop-down list.
    static bool IsInOpenList(const QObject* watched);
    static bool ClosesOnEscape(const QObject* watched);
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class ClientArea;
    void PaintClient(QPainter& painter);
    void CreateControls(int lgIndex);
    // CreateControls' parts, in the order it calls them: the controls' tab and stacking order.
    SkinButton* CreateTextButton(ControlId id, const Box& place, const char* label);
    void CreateButtons();
    void CreateGuideAndLogoPictures();
    void CreateLanguagePicker(int lgIndex);
    void CreateSaveAsDefault();
    void CreateGuideTexts();
    void CreateSearchAnimation();
    void CreateCheckTexts();
    void CreateRegionPicker();
    void CreateLinkButton();
    void CreateProgressBar();
    void CreateTopPanel();
    void CreateTopPanelIcons();
    void CreateUpdateTexts();
    void CreateSweepTexts();
    void ConnectButtons();
    void ConnectRegionPicker();
    void FillAroundRegionPicker();
    QLabel* CreateLabel(ControlId id, const Box& place, const std::string& text, const QFont* font);
    QLabel* CreatePicture(ControlId id, const Box& place, const QPixmap& picture);
    void Place(QWidget* widget, const Box& canvas);
    void PlacePicture(QLabel* picture, const Box& canvas);
    void PlaceTopPanelIcons();
    void HidePageControls();
    void ShowLabel(ControlId id, const Box& place, const std::string& text);
    void ApplyButtons(const PageContent& page);
    void PlaceVersionColumns(WizardPage page, bool withUpdates);
    void EndOfSweep();
    // What each page adds once the previous page's controls are hidden (ApplyPage's table).
    void ApplyLanguagePage(const PageContent& page);
    void ApplyGuideHeading(const PageContent& page);
    void ApplySearchPage(const PageContent& page);
    void ApplyCheckPage(const PageContent& page);
    void ApplyVersionPage(const PageContent& page);
    void ApplyDownloadPage(const PageContent& page);
    void ApplyBarPage(const PageContent& page);
    void ApplyCompletePage(const PageContent& page);
    void ApplyOverPage(const PageContent& page);
    void ApplySweepPage(const PageContent& page);
    void DrawVersionFrame(QPainter& painter);
    // The spacing of the version table before any page was shown is the first page's.
    WizardPage ShownPageOrFirst() const { return shownPage_.value_or(WizardPage::Guide0); }

    int screenWidth_ = 0;
    int screenHeight_ = 0;
    WindowFonts fonts_;
    QWidget* client_;
    std::map<ControlId, QLabel*> labels_;
    std::optional<WizardPage> shownPage_;
    bool wizardCloses_ = false;
    CloseQuestion closeQuestion_{*this, [this] {
                                     if (handlers.close) handlers.close();
                                 }};
    bool withUpdates_ = false;
    bool readJsonShown_ = false;
    bool titleShown_ = false;
    bool footerShown_ = false;
    bool lastPaintDrewFooter_ = false;
    std::vector<QLine> lastFrameLines_;
    std::vector<std::pair<QRect, QColor>> pendingFills_;
    QPoint dragOffset_;
    bool dragging_ = false;
    int systemMoveRequests_ = 0;
    int systemMoves_ = 0;
};

// The region picker: its list opening first asks the wizard (the region warning), unless the
// wizard itself opens it.
class RegionPicker : public DropDownList {
  public:
    RegionPicker(QWidget* parent, bool large) : DropDownList(parent, large, true) {}
    std::function<void()> beforeDropDown;
    void showPopup() override;
    void OpenWithoutAsking() { DropDownList::showPopup(); }
};

}  // namespace tarn
