/*
 * Builds the frameless wizard window with the controls of all its pages at once, then shows one
 * page at a time. ApplyPage hides what the last page left, runs the page's own Apply method and
 * sets the buttons; clicks go out through `handlers`. Places are canvas boxes that DesignRect
 * turns into client pixels. Painting runs through PaintClient, which takes up the requests left in
 * footerPending and pendingFills_. One event filter drops closing keys throughout the application
 * and moves the window by its client area.
 */
#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "resources/resource_ids.h"
#include "ui/accessibility.h"
#include "ui/control_ids.h"
#include "ui/focus_cue.h"
#include "ui/layout_rects.h"
#include "ui/panel_style.h"
#include "ui/pixel_lines.h"
#include "ui/resources.h"
#include "wizard/settings.h"
#include "wizard/window_texts.h"

namespace tarn {

namespace L = layout;
using C = ControlId;

const QColor kWhite(255, 255, 255);
const QColor kFrameGrey(180, 180, 180);
const QColor kFillGrey(240, 240, 240);
const QColor kWarningRed(232, 17, 35);
const QColor kBarBackground(220, 220, 220);

namespace {

// The headings of guide pages 1 to 5, each where its layout puts it.
struct GuideHeading {
    ControlId id;
    WizardPage page;
    Box place, placeLarge;
};
// Pages 2 and 4 give the same box twice, so their headings stand in the same canvas place in both
// layouts. CreateGuideTexts and ApplyGuideHeading both walk this table.
constexpr GuideHeading kGuideHeadings[] = {
    {C::GuideHeading1, WizardPage::Guide1, L::kHeading1, L::kHeading1Large},
    {C::GuideHeading2, WizardPage::Guide2, L::kHeading2, L::kHeading2},
    {C::GuideHeading3, WizardPage::Guide3, L::kHeading3, L::kHeading3Large},
    {C::GuideHeading4, WizardPage::Guide4, L::kHeading4, L::kHeading4},
    {C::GuideHeading5, WizardPage::Guide5, L::kHeading5, L::kHeading5Large},
};

std::string PageHeading(WizardPage page) {
    return PageContentFor(page, 0).heading;
}

// Labels whose text is fixed when the window opens ("" where each page writes its own), each in
// the font it keeps; no font leaves it the client's.
struct FixedLabel {
    ControlId id;
    Box place;
    const char* text;
    // Names a member of WindowFonts instead of a font, so the tables can be constants while the
    // fonts are made later for each window's layout. FontIn joins the two.
    QFont WindowFonts::*font;
};
const QFont* FontIn(const WindowFonts& fonts, QFont WindowFonts::*font) {
    return font ? &(fonts.*font) : nullptr;
}
// The version pages' heading and the head row of their table.
constexpr FixedLabel kResultLabels[] = {
    {C::ResultHeading, L::kResultHeading, "", &WindowFonts::heading},
    {C::HeadRow, L::kHeadRow, "", nullptr},
};
// The address sweep's texts; "Important" also stands on the download page and those after it.
constexpr FixedLabel kSweepLabels[] = {
    {C::ImportantHeading, L::kImportant, kImportantHeading, &WindowFonts::small},
    {C::SweepCounter, L::kSweepCounter, kSweepCounterInitial, &WindowFonts::small},
    {C::SweepHeading, L::kSweepHeading, kSweepHeading, &WindowFonts::recover},
    {C::SweepNote, L::kSweepNote, "", &WindowFonts::small},
};

}  // namespace

// The client area: paints the page background and takes the drags of the window.
class ClientArea : public QWidget {
  public:
    // A child of the window that leaves all drawing to MainWindow::PaintClient. The drags
    // themselves are handled in MainWindow::eventFilter, which the constructor installs on this
    // widget.
    ClientArea(MainWindow* window) : QWidget(window), window_(window) {
        setObjectName(QLatin1String(kClientAreaName));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        window_->PaintClient(painter);
    }

  private:
    MainWindow* window_;
};

// The callback comes first because it can move and enlarge the picker, and the list must open from
// the new place. MainWindow::OpenRegionList calls OpenWithoutAsking directly and so does not pass
// through here.
void RegionPicker::showPopup() {
    if (beforeDropDown) beforeDropDown();
    OpenWithoutAsking();
}

// The order matters. The screen size decides the layout, the layout decides the client size and
// the fonts, and CreateControls needs the fonts and client_. The application-wide filter goes in
// last, when the members it reads are set.
MainWindow::MainWindow(WindowOptions options, int lgIndex)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    InitUiResources();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // The options override the real screen, and 1024 by 768 stands in when there is none. The
    // stored size also bounds where the window may be dragged.
    screenWidth_ = options.screenWidth.value_or(screenRect.width());
    screenHeight_ = options.screenHeight.value_or(screenRect.height());
    largeLayout = IsLargeScreen(screenWidth_);
    clientWidth = largeLayout ? kLargeClientWidth : kClientWidth;
    clientHeight = largeLayout ? kLargeClientHeight : kClientHeight;

    setObjectName(ObjectName(C::MainWindow));
    setWindowTitle(QString::fromLatin1(kMainWindowTitle));
    setWindowIcon(WindowIcon());
    // Closing only hides the window; its owner still holds the object and destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The outer size adds the one-pixel border; the window opens at the screen's corner, with
    // its right edge on a screen narrower than the window (a large scale factor).
    setFixedSize(clientWidth + 2, clientHeight + 2);
    const Point start = KeepOnScreen({0, 0}, width(), height(), screenWidth_, screenHeight_);
    move(start.x, start.y);

    fonts_ = MakeWindowFonts(largeLayout);
    client_ = new ClientArea(this);
    InstallAccessibility();
    client_->setGeometry(1, 1, clientWidth, clientHeight);
    client_->installEventFilter(this);
    CreateControls(lgIndex);
    qApp->installEventFilter(this);
    FocusCue::Watch();
}

MainWindow::~MainWindow() {
    // The filter reads members such as client_. Qt would drop it by itself only in the base
    // class's destructor, after this class's members are gone.
    qApp->removeEventFilter(this);
    searchAnimation->Stop();
}

// Turns a canvas box into client pixels under the given mode. The tarn:: prefix is needed, as this
// member hides the free function of the same name.
QRect MainWindow::DesignRect(const Box& canvas, RectMode mode) const {
    const Box b = tarn::DesignRect(canvas, clientWidth, clientHeight, mode);
    return QRect(b.x1, b.y1, b.width(), b.height());
}

void MainWindow::Place(QWidget* widget, const Box& canvas) {
    widget->setGeometry(DesignRect(canvas));
}

void MainWindow::PlacePicture(QLabel* picture, const Box& canvas) {
    // A picture control takes its bitmap's size; only its corner is placed.
    const QRect r = DesignRect(canvas);
    const QPixmap pixmap = picture->pixmap();
    // On a scaled screen a pixmap holds more pixels than it covers: 64 pixels at a ratio of 2 take
    // 32 units. The label must have the smaller size.
    const QSize size = pixmap.deviceIndependentSize().toSize();
    picture->setGeometry(r.x(), r.y(), size.width(), size.height());
}

void MainWindow::PlaceTopPanelIcons() {
    // The symbols stand in the note's runs of blanks after "between" and "and". Their corners
    // give the row; across, each is put into its gap as the bundled face lays the words out,
    // with the gap widened where it is narrower than a symbol and its margins, so that neither
    // touches a word.
    QLabel* note = Label(C::TopPanelNote);
    if (!note) return;
    const QString text = note->text();
    const bool large = largeLayout;
    const Box corners[2] = {large ? L::kTopPanelIcon0Large : L::kTopPanelIcon0,
                            large ? L::kTopPanelIcon1Large : L::kTopPanelIcon1};
    // The blank in front of "and" keeps the search from stopping at the end of a longer word such
    // as "hand".
    const char* words[2] = {"between", " and"};
    QFont font = fonts_.small;
    const int margin = large ? 3 : 2;
    struct Gap {
        int from = -1;  // first blank
        int blanks = 0;
    };
    Gap gaps[2];
    for (int i = 0; i < 2; ++i) {
        // For a text starting "between   " the word is found at 0, so `from` is 7 and the loop
        // counts 3 blanks. A word that is missing leaves `from` at -1, and its icon then keeps the
        // layout's corner.
        const int word = text.indexOf(QLatin1String(words[i]));
        if (word < 0) continue;
        gaps[i].from = word + static_cast<int>(qstrlen(words[i]));
        while (gaps[i].from + gaps[i].blanks < text.size() &&
               text[gaps[i].from + gaps[i].blanks] == QLatin1Char(' '))
            ++gaps[i].blanks;
    }
    // The first gap holds its symbol between two words: widen its blanks until it fits.
    if (gaps[0].from >= 0 && gaps[0].blanks > 0) {
        const QFontMetricsF metrics(font);
        const double room = metrics.horizontalAdvance(text.mid(gaps[0].from, gaps[0].blanks));
        // With a symbol 16 wide and margins of 2 the gap needs 20. If its 3 blanks take 12, each
        // character gets (20 - 12) / 3 + 0.05, about 2.72 pixels more, which leaves the gap
        // slightly wider than needed.
        const double needed =
            topPanelIcons[0]->pixmap().deviceIndependentSize().width() + 2.0 * margin;
        // Qt widens a run of blanks by the word spacing only once, so the letters are spaced
        // a little instead, which widens every blank of the gap.
        if (room < needed)
            font.setLetterSpacing(QFont::AbsoluteSpacing, (needed - room) / gaps[0].blanks + 0.05);
    }
    // Set even when nothing was widened. Each call starts again from fonts_.small, so calling this
    // on every download page never adds one widening to another.
    note->setFont(font);
    // Measured anew, because the letter spacing set above moves every word after the start of the
    // note. The older metrics would put the icons too far left.
    const QFontMetricsF metrics(font);
    const int textLeft = note->x() + note->contentsRect().left();
    for (int i = 0; i < 2; ++i) {
        QLabel* icon = topPanelIcons[i];
        // Gives the icon its size and row first. The move further down changes only the x
        // position.
        PlacePicture(icon, corners[i]);
        if (gaps[i].from < 0) continue;
        const double from = metrics.horizontalAdvance(text.left(gaps[i].from));
        const double to = metrics.horizontalAdvance(text.left(gaps[i].from + gaps[i].blanks));
        const double width = icon->pixmap().deviceIndependentSize().width();
        // Centred in the gap, but never closer to the word before it than the margin. A gap from
        // 100 to 110 and a symbol 16 wide would centre at 97; the limit moves it to 102.
        const double left = std::max((from + to - width) / 2.0, from + margin);
        icon->move(textLeft + static_cast<int>(std::lround(left)), icon->y());
    }
}

QLabel* MainWindow::CreateLabel(ControlId id, const Box& place, const std::string& text,
                                const QFont* font) {
    auto* label = new QLabel(client_);
    label->setObjectName(ObjectName(id));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The mouse goes through to the client area, so the window can be dragged by its texts too.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Page texts are black on the page; "Important" is warning red.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     id == C::ImportantHeading ? kWarningRed : QColor(Qt::black));
    label->setPalette(palette);
    if (font) label->setFont(*font);
    label->setGeometry(DesignRect(place));
    label->setText(QString::fromStdString(text));
    label->show();
    // Registers the label for Label() and for HidePageControls, which hides what is in this map.
    // An id used twice would leave the first label out of reach of both.
    labels_[id] = label;
    return label;
}

// Unlike CreateLabel, this does not enter the label in labels_. The caller has to keep the pointer
// and hide the picture itself.
QLabel* MainWindow::CreatePicture(ControlId id, const Box& place, const QPixmap& picture) {
    auto* label = new QLabel(client_);
    label->setObjectName(ObjectName(id));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setPixmap(picture);
    PlacePicture(label, place);
    label->show();
    return label;
}

// Null for an id that was never created. Apart from PlaceTopPanelIcons the callers use the result
// untested, so an id they ask for must be made in CreateControls.
QLabel* MainWindow::Label(ControlId id) const {
    auto found = labels_.find(id);
    return found == labels_.end() ? nullptr : found->second;
}

void MainWindow::CreateControls(int lgIndex) {
    // The order of creation is the controls' tab order and their stacking.
    panel = std::make_unique<StatusPanel>(client_, fonts_, largeLayout,
                                          [this](const Box& b) { return DesignRect(b); });
    CreateButtons();
    CreateGuideAndLogoPictures();
    CreateLanguagePicker(lgIndex);
    CreateLabel(C::WindowTitle, L::kWindowTitle, kWindowTitle, &fonts_.text)->hide();
    CreateSaveAsDefault();
    CreateGuideTexts();
    CreateSearchAnimation();
    CreateCheckTexts();
    CreateRegionPicker();
    CreateLinkButton();
    CreateProgressBar();
    CreateTopPanel();
    CreateUpdateTexts();
    CreateSweepTexts();
    ConnectButtons();
    ConnectRegionPicker();
}

// Starts with the given label; ApplyButtons may replace the text later, and an empty label in the
// page's content keeps this one.
SkinButton* MainWindow::CreateTextButton(ControlId id, const Box& place, const char* label) {
    auto* button = new SkinButton(client_);
    button->setObjectName(ObjectName(id));
    button->setFont(fonts_.text);
    button->setText(QString::fromLatin1(label));
    button->setCursor(HandCursor());
    Place(button, place);
    return button;
}

void MainWindow::CreateButtons() {
    nextButton = CreateTextButton(C::NextButton, L::kNext, "Next");
    backButton = CreateTextButton(C::BackButton, L::kBack, "Back");
    updateButton = CreateTextButton(C::UpdateButton, L::kUpdate, "Update");
    closeButton = new SkinButton(client_);
    closeButton->setObjectName(ObjectName(C::CloseButton));
    closeButton->SetPicture(Picture(kCloseId));
    closeButton->setCursor(HandCursor());
    closeButton->setGeometry(DesignRect(L::kClosePercent, RectMode::Percent));
    closeButton->setAccessibleName(QStringLiteral("Close"));
}

void MainWindow::CreateGuideAndLogoPictures() {
    const bool large = largeLayout;
    guidePicture = CreatePicture(C::GuidePicture, L::kGuidePicture,
                                 Picture(large ? kGuidePictureIdsLarge[0] : kGuidePictureIds[0]));
    logoPicture = CreatePicture(
        C::LogoPicture, L::kLogo,
        large ? Picture(kLogoLargeId) : PictureAt(kLogoId, kSmallLogoWidth, kSmallLogoHeight));
    guidePicture->setAccessibleName(QStringLiteral("Illustration"));
    logoPicture->setAccessibleName(QStringLiteral("Tarn logo"));
}

void MainWindow::CreateLanguagePicker(int lgIndex) {
    languagePicker = new DropDownList(client_, IsLargeScreen(screenWidth_), false);
    languagePicker->setObjectName(ObjectName(C::LanguagePicker));
    languagePicker->setAccessibleName(QStringLiteral("Language"));
    languagePicker->setFont(fonts_.text);
    languagePicker->Place(DesignRect(L::kLanguagePicker));
    for (const char* entry : kLanguagePickerEntries)
        languagePicker->addItem(QString::fromUtf8(entry));
    const auto selection = LanguagePickerSelection(lgIndex);
    // Adding the first entry makes a combo box select it, so "no match" has to be set as -1
    // explicitly or the first language would appear chosen.
    languagePicker->setCurrentIndex(selection ? static_cast<int>(*selection) : -1);
    languagePicker->setEnabled(false);
}

void MainWindow::CreateSaveAsDefault() {
    const bool large = largeLayout;
    saveAsDefault = new CIconButton(client_, IsLargeScreen(screenWidth_));
    saveAsDefault->setObjectName(ObjectName(C::SaveAsDefault));
    saveAsDefault->setText(QString::fromLatin1(kSaveAsDefaultLabel));
    saveAsDefault->uncheckedBitmap = Picture(large ? kCheckboxEmptyLargeId : kCheckboxEmptyId);
    saveAsDefault->checkedBitmap = Picture(large ? kCheckboxTickedLargeId : kCheckboxTickedId);
    // Written directly and not by a click, so saveAsDefaultChanged is not called for the initial
    // tick.
    saveAsDefault->ticked = 1;
    Place(saveAsDefault, large ? L::kSaveAsDefaultLarge : L::kSaveAsDefault);
}

void MainWindow::CreateGuideTexts() {
    for (const GuideHeading& h : kGuideHeadings)
        CreateLabel(h.id, largeLayout ? h.placeLarge : h.place, PageHeading(h.page),
                    &fonts_.heading);
    const PageContent search = PageContentFor(WizardPage::Guide6, 0);
    CreateLabel(C::SearchText, L::kSearchText, search.heading, &fonts_.text);
    // at(0) throws on an empty list, so the content of Guide6 must carry at least one text when
    // the window is built.
    CreateLabel(C::NetworkHint, L::kNetworkHint, search.texts.at(0), &fonts_.text);
}

void MainWindow::CreateSearchAnimation() {
    searchAnimation =
        new BusyAnimation(client_, largeLayout ? kBusyAnimationLarge : kBusyAnimation);
    searchAnimation->setObjectName(ObjectName(C::SearchAnimation));
    searchAnimation->setAttribute(Qt::WA_TransparentForMouseEvents);
    Place(searchAnimation, L::kBusyFirst);
}

void MainWindow::CreateCheckTexts() {
    CreateLabel(C::CheckText, L::kCheckText, PageHeading(WizardPage::ReadJson), &fonts_.text);
    for (const FixedLabel& l : kResultLabels)
        CreateLabel(l.id, l.place, l.text, FontIn(fonts_, l.font));
}

void MainWindow::CreateRegionPicker() {
    // Never shown: the table's last line is the label on screen, but a screen reader finds a
    // combo box's label only through a label control that names it as its buddy.
    auto* label = new QLabel(QStringLiteral("Country or region"), client_);
    label->setObjectName(QStringLiteral("regionPickerLabel"));
    label->hide();
    regionPicker = new RegionPicker(client_, IsLargeScreen(screenWidth_));
    // The buddy link is why the label is kept although it stays hidden. It is a child of client_
    // and is deleted with it.
    label->setBuddy(regionPicker);
    regionPicker->setObjectName(ObjectName(C::RegionPicker));
    regionPicker->setAccessibleName(QStringLiteral("Country or region"));
    regionPicker->setFont(fonts_.picker);
    for (const char* entry : kRegionPickerEntries)
        regionPicker->addItem(QString::fromLatin1(entry));
    regionPicker->Place(DesignRect(L::kRegionPicker));
    regionPicker->setCursor(Qt::ArrowCursor);
}

void MainWindow::CreateLinkButton() {
    linkButton = new SkinButton(client_);
    linkButton->setObjectName(ObjectName(C::LinkButton));
    linkButton->SetPicture(Picture(largeLayout ? kQuestionLargeId : kQuestionId));
    Place(linkButton, largeLayout ? L::kLinkLarge : L::kLink);
    linkButton->setAccessibleName(QStringLiteral("Product page"));
}

void MainWindow::CreateProgressBar() {
    progressBar = new ProgressBar(client_);
    progressBar->setObjectName(ObjectName(C::ProgressBar));
    progressBar->barColour = kAccentBlue;
    progressBar->backColour = kBarBackground;
    // Matches the per mille values that SetBar passes on: 500 is the middle of the bar.
    progressBar->SetRange(1, 1000);
    progressBar->setAccessibleName(QStringLiteral("Progress"));
    Place(progressBar, L::kProgressBar);
}

void MainWindow::CreateTopPanel() {
    const bool large = largeLayout;
    CreateLabel(C::TopPanelNote, L::kTopPanelNote, large ? kTopPanelNoteLarge : kTopPanelNote,
                &fonts_.small);
    for (int i = 0; i < 5; ++i) {
        checkMarks[i] = CreatePicture(CheckMarkId(i), L::kCheckMarks[i],
                                      Picture(large ? kTickLargeId : kTickId));
        // The panel gets the same pointers, not copies, so a mark changed through the panel is the
        // one this window hides in ApplyOverPage.
        panel->checkMarks[i] = checkMarks[i];
        checkMarks[i]->setAccessibleName(QStringLiteral("Done"));
    }
    CreateTopPanelIcons();
    // The icons' places depend on the note's words, so they are placed once both exist.
    PlaceTopPanelIcons();
    // CreatePicture shows what it creates, so the marks and icons are hidden again until a page
    // needs them.
    for (QLabel* picture : checkMarks) picture->hide();
    for (QLabel* picture : topPanelIcons) picture->hide();
}

void MainWindow::CreateTopPanelIcons() {
    const bool large = largeLayout;
    topPanelIcons[0] =
        CreatePicture(C::TopPanelIcon, large ? L::kTopPanelIcon0Large : L::kTopPanelIcon0,
                      Picture(large ? kSourceButtonLargeId : kSourceButtonId));
    topPanelIcons[1] =
        CreatePicture(C::TopPanelIcon, large ? L::kTopPanelIcon1Large : L::kTopPanelIcon1,
                      Picture(large ? kMinusButtonLargeId : kMinusButtonId));
    // Both icons are created with the same control id and so share an object name at first. These
    // names tell them apart.
    topPanelIcons[0]->setObjectName(QStringLiteral("topPanelIcon0"));
    topPanelIcons[1]->setObjectName(QStringLiteral("topPanelIcon1"));
    // The note around them reads "... alternate between <first> and <second>".
    topPanelIcons[0]->setAccessibleName(QStringLiteral("Source button symbol"));
    topPanelIcons[1]->setAccessibleName(QStringLiteral("Minus button symbol"));
}

void MainWindow::CreateUpdateTexts() {
    CreateLabel(C::UpdateTitle, L::kUpdateTitle, SpeakerTitle(kDefaultSpeakerName),
                &fonts_.heading);
    auto* percent = CreateLabel(C::PercentText, L::kBarOfPage[0].percent, "", &fonts_.small);
    // Replaces the place given on creation with one worked out in percent mode. It holds until a
    // page with a bar moves the label.
    percent->setGeometry(DesignRect(L::kPercentPercent, RectMode::Percent));
}

void MainWindow::CreateSweepTexts() {
    for (const FixedLabel& l : kSweepLabels)
        CreateLabel(l.id, l.place, l.text, FontIn(fonts_, l.font));
}

void MainWindow::ConnectButtons() {
    // The buttons that only pass their click on to the wizard.
    const std::pair<SkinButton*, std::function<void()> WindowHandlers::*> passOn[] = {
        {nextButton, &WindowHandlers::next},
        {backButton, &WindowHandlers::back},
        {linkButton, &WindowHandlers::link},
    };
    // The connection stores which handler to call and looks it up at the click. Handlers may
    // therefore be set or changed after the window is built, and an empty one is skipped.
    for (const auto& click : passOn)
        connect(click.first, &QPushButton::clicked, this, [this, handler = click.second] {
            if (handlers.*handler) (handlers.*handler)();
        });
    connect(updateButton, &QPushButton::clicked, this, [this] {
        FillCanvasArea(L::kUpdateFill, kWhite);
        if (handlers.update) handlers.update();
        // Runs the calls that the handler queued for this window now instead of after the slot.
        // The fill that follows is then requested after any page change they made, and a request
        // made earlier could be cleared by that change's repaint.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        FillCanvasArea(L::kUpdateFill, kWhite);
    });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        // Asks the next paint to draw the footer band. Such a paint also drops the fills that are
        // waiting, as after a page switch.
        footerPending.store(1);
        client_->update();
        if (handlers.close) handlers.close();
    });
    connect(saveAsDefault, &QAbstractButton::clicked, this, [this] {
        // CIconButton connected its own slot first, so `ticked` already has the new value here.
        if (handlers.saveAsDefaultChanged) handlers.saveAsDefaultChanged(saveAsDefault->ticked);
    });
}

void MainWindow::ConnectRegionPicker() {
    // Called by RegionPicker::showPopup before the list opens. The wizard may answer by enlarging
    // the picker, and the grey is laid around it afterwards.
    regionPicker->beforeDropDown = [this] {
        if (handlers.regionDropDown) handlers.regionDropDown();
        FillAroundRegionPicker();
    };
    // `activated` reports a choice by the user only. The setCurrentIndex call in ApplyVersionPage
    // does not come back here as a region change.
    connect(regionPicker, &QComboBox::activated, this, [this](int index) {
        FillCanvasArea(L::kPageFill, kWhite);
        if (handlers.regionChange) handlers.regionChange(index);
        FillAroundRegionPicker();
    });
}

void MainWindow::FillAroundRegionPicker() {
    // What the wizard's answer asked for (the enlargement) is in place before the grey around
    // the picker is drawn again, and before its list drops.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    FillCanvasArea(L::kPickerFill1, kFillGrey);
    FillCanvasArea(L::kPickerFill2, kFillGrey);
}

// Clears the window for a page that does not keep the download controls. The window title is
// spared, as it stays once the language page has shown it.
void MainWindow::HidePageControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             languagePicker, regionPicker, guidePicture, searchAnimation, nextButton, backButton,
             closeButton, updateButton, linkButton, progressBar, saveAsDefault})
        w->hide();
    for (auto& [id, label] : labels_)
        if (id != C::WindowTitle) label->hide();
    panel->HideAll();
    for (QLabel* picture : topPanelIcons) picture->hide();
}

// Moves, fills and shows a label in one step. Pages share labels such as "Important" at different
// places, so a page that does not use this must place the label itself.
void MainWindow::ShowLabel(ControlId id, const Box& place, const std::string& text) {
    QLabel* label = Label(id);
    label->setGeometry(DesignRect(place));
    label->setText(QString::fromStdString(text));
    label->show();
}

void MainWindow::ApplyButtons(const PageContent& page) {
    auto apply = [](SkinButton* button, const PageButton& state) {
        // An empty label means "keep the present text", not "no text". The visibility is set in
        // either case.
        if (!state.label.empty()) button->setText(QString::fromStdString(state.label));
        button->setVisible(state.visible);
    };
    apply(nextButton, page.next);
    apply(backButton, page.back);
    apply(updateButton, page.update);
    apply(closeButton, page.close);
    apply(linkButton, page.link);
}

// The completed page has its own columns whatever `withUpdates` says, so ApplyOverPage can pass
// false. DrawVersionFrame chooses its frame in the same order, and the two choices must stay in
// step or the texts leave their boxes.
void MainWindow::PlaceVersionColumns(WizardPage page, bool withUpdates) {
    const L::VersionColumns& c = page == WizardPage::UpgradeOver ? L::kColumnsCompleted
                                 : withUpdates                   ? L::kColumnsWithUpdates
                                                                 : L::kColumnsUpToDate;
    Place(panel->names, c.names);
    Place(panel->labels, c.labels);
    Place(panel->master, c.master);
    Place(panel->slave, c.slave);
}

// Takes the sweep's texts away and brings back the download page's controls. It is needed when a
// page that keeps those controls follows the sweep, since HidePageControls does not run then.
// "Important" serves both, so it is moved back to its own place before it is shown again.
void MainWindow::EndOfSweep() {
    for (ControlId id : {C::SweepCounter, C::SweepHeading, C::ImportantHeading, C::SweepNote})
        Label(id)->hide();
    Place(Label(C::ImportantHeading), L::kImportant);
    for (ControlId id : {C::PercentText, C::UpdateTitle, C::TopPanelNote, C::ImportantHeading})
        Label(id)->show();
    panel->statusList->show();
    panel->updateNote->show();
    for (QLabel* picture : topPanelIcons) picture->show();
}

// Switches the window to a page. Pages that keep the download controls skip the clearing, the
// footer request and the button states, and change only what their own method touches. A page
// without a row in kAppliers gets just the common steps.
void MainWindow::ApplyPage(const PageContent& c) {
    using P = WizardPage;
    // What each page adds to the window once the previous page's controls are hidden.
    struct PageApplier {
        WizardPage page;
        void (MainWindow::*apply)(const PageContent&);
    };
    static constexpr PageApplier kAppliers[] = {
        {P::Guide0, &MainWindow::ApplyLanguagePage},
        {P::Guide1, &MainWindow::ApplyGuideHeading},
        {P::Guide2, &MainWindow::ApplyGuideHeading},
        {P::Guide3, &MainWindow::ApplyGuideHeading},
        {P::Guide4, &MainWindow::ApplyGuideHeading},
        {P::Guide5, &MainWindow::ApplyGuideHeading},
        {P::Guide6, &MainWindow::ApplySearchPage},
        {P::ReadJson, &MainWindow::ApplyCheckPage},
        {P::VersionCompare, &MainWindow::ApplyVersionPage},
        {P::Download, &MainWindow::ApplyDownloadPage},
        {P::WifiUpgrade, &MainWindow::ApplyBarPage},
        {P::WifiReboot, &MainWindow::ApplyBarPage},
        {P::MasterUpgrade, &MainWindow::ApplyBarPage},
        {P::LeftUpgrade, &MainWindow::ApplyBarPage},
        {P::UpgradeComplete, &MainWindow::ApplyCompletePage},
        {P::UpgradeOver, &MainWindow::ApplyOverPage},
        {P::IpSearch, &MainWindow::ApplySweepPage},
    };
    const WizardPage page = c.page;
    // Read before shownPage_ is overwritten, because the test for the end of a sweep needs the
    // page that was shown until now.
    const std::optional<WizardPage> previous = shownPage_;
    shownPage_ = page;
    closeQuestion_.PageShown(page);
    if (!KeepsDownloadControls(page)) {
        HidePageControls();
        // The band request makes the coming paint drop the fills that were asked for before it, so
        // nothing filled for the old page covers the new one.
        footerPending.store(1);
        client_->update();
    } else if (previous == P::IpSearch) {
        EndOfSweep();
    }

    if (IsGuidePage(page)) {
        const int guide = PageNumber(page);
        const int id = largeLayout ? kGuidePictureIdsLarge[guide] : kGuidePictureIds[guide];
        guidePicture->setPixmap(Picture(id));
        const Point corner = L::kGuideCorner[guide];
        // The box has no extent because PlacePicture uses only its corner. The new pixmap must be
        // set first, as the label takes its size from it.
        PlacePicture(guidePicture, Box{corner.x, corner.y, corner.x, corner.y});
        guidePicture->show();
    }
    for (const PageApplier& applier : kAppliers)
        if (applier.page == page) (this->*applier.apply)(c);
    // HidePageControls never hides the title, but until ApplyLanguagePage has set the flag the
    // title must not appear.
    if (titleShown_) Label(C::WindowTitle)->show();
    if (!KeepsDownloadControls(page)) ApplyButtons(c);
    // Comes after ApplyButtons, so that the button states in the content cannot leave Next visible
    // during the sweep.
    if (page == P::IpSearch) nextButton->hide();
}

void MainWindow::ApplyLanguagePage(const PageContent&) {
    Place(saveAsDefault, largeLayout ? L::kSaveAsDefaultLarge : L::kSaveAsDefault);
    languagePicker->Place(DesignRect(L::kLanguagePicker));
    languagePicker->show();
    saveAsDefault->show();
    titleShown_ = true;
    Label(C::WindowTitle)->show();
}

void MainWindow::ApplyGuideHeading(const PageContent& c) {
    // The version and completed pages move these two buttons. A new round through the guide starts
    // here, so they are put back for the pages that follow.
    if (c.page == WizardPage::Guide1) {
        Place(nextButton, L::kNext);
        Place(backButton, L::kBack);
    }
    for (const GuideHeading& h : kGuideHeadings) {
        if (h.page != c.page) continue;
        QLabel* heading = Label(h.id);
        heading->setText(QString::fromStdString(c.heading));
        heading->show();
    }
}

void MainWindow::ApplySearchPage(const PageContent& c) {
    // The flag is set by the first check page and not cleared here, so a second search shows the
    // animation in its later place.
    Place(searchAnimation, readJsonShown_ ? L::kBusyAfterPage7 : L::kBusyFirst);
    searchAnimation->show();
    Label(C::SearchText)->setText(QString::fromStdString(c.heading));
    Label(C::SearchText)->show();
    if (!c.texts.empty()) Label(C::NetworkHint)->setText(QString::fromStdString(c.texts[0]));
    Label(C::NetworkHint)->show();
}

void MainWindow::ApplyCheckPage(const PageContent& c) {
    readJsonShown_ = true;
    Place(searchAnimation, L::kBusyAfterPage7);
    searchAnimation->show();
    Label(C::CheckText)->setText(QString::fromStdString(c.heading));
    Label(C::CheckText)->show();
}

void MainWindow::ApplyVersionPage(const PageContent& c) {
    const bool large = largeLayout;
    // Whether the Update button is visible decides the page's layout. The answer is kept, because
    // EnlargeRegionPicker and DrawVersionFrame need the same choice long after this call.
    withUpdates_ = c.update.visible;
    FillCanvasArea(L::kPageFill, kWhite);
    if (withUpdates_) {
        ShowLabel(C::ResultHeading, L::kResultHeading, c.heading);
        Place(Label(C::HeadRow), L::kHeadRow);
        // Puts the picker back into its closed rectangle, which also undoes an earlier
        // EnlargeRegionPicker.
        regionPicker->Place(DesignRect(L::kRegionPickerWithUpdates));
        Place(nextButton, L::kNextAnotherSpeaker);
        Place(linkButton, large ? L::kLinkLarge : L::kLink);
        linkButton->setAccessibleName(QStringLiteral("Product page"));
    } else {
        Place(nextButton, L::kNextFinish);
        Place(backButton, L::kBackAnotherSpeaker);
        ShowLabel(C::ResultHeading, L::kResultHeadingUpToDate, c.heading);
        Place(Label(C::HeadRow), L::kHeadRowLower);
        regionPicker->Place(DesignRect(L::kRegionPickerUpToDate));
        Place(linkButton, large ? L::kLinkUpToDateLarge : L::kLinkUpToDate);
    }
    Label(C::HeadRow)->show();
    // The entry chosen for the speaker's region, or the user's last pick.
    if (c.regionPickerEntry >= 0 && c.regionPickerEntry < regionPicker->count())
        regionPicker->setCurrentIndex(c.regionPickerEntry);
    regionPicker->show();
    PlaceVersionColumns(c.page, withUpdates_);
}

void MainWindow::ApplyDownloadPage(const PageContent& c) {
    Place(progressBar, L::kBarOfPage[0].bar);
    ShowLabel(C::PercentText, L::kBarOfPage[0].percent, "0%");
    progressBar->show();
    Label(C::UpdateTitle)->show();
    // With fewer than two texts both labels keep their former words and are not shown from here.
    if (c.texts.size() >= 2) {
        ShowLabel(C::TopPanelNote, L::kTopPanelNote, c.texts[0]);
        ShowLabel(C::ImportantHeading, L::kImportant, c.texts[1]);
    }
    panel->statusList->show();
    panel->updateNote->show();
    // Must follow the new note text, since the icons are placed by measuring its words.
    PlaceTopPanelIcons();
    for (QLabel* picture : topPanelIcons) picture->show();
}

// Pages 10 to 13 keep the download page's controls and move its bar and percentage.
void MainWindow::ApplyBarPage(const PageContent& c) {
    // The table starts with the download page, so the index is the distance from it: a page
    // numbered two above Download takes entry 2. A page below Download, or past the table's end,
    // must not be routed here.
    const L::BarPlace& place = L::kBarOfPage[PageNumber(c.page) - PageNumber(WizardPage::Download)];
    Place(progressBar, place.bar);
    QLabel* percent = Label(C::PercentText);
    percent->hide();
    Place(percent, place.percent);
    percent->setText(QStringLiteral("0%"));
    percent->show();
}

void MainWindow::ApplyCompletePage(const PageContent&) {
    progressBar->hide();
    Label(C::PercentText)->hide();
}

void MainWindow::ApplyOverPage(const PageContent& c) {
    for (QLabel* mark : checkMarks) mark->hide();
    Place(nextButton, L::kNextCompleted);
    Place(backButton, L::kBackCompleted);
    ShowLabel(C::ResultHeading, L::kResultHeadingCompleted, c.heading);
    Place(Label(C::HeadRow), L::kHeadRowLower);
    Label(C::HeadRow)->show();
    PlaceVersionColumns(c.page, false);
}

void MainWindow::ApplySweepPage(const PageContent& c) {
    const bool large = largeLayout;
    QLabel* percent = Label(C::PercentText);
    percent->setText(QString());
    percent->hide();
    Place(progressBar, large ? L::kSweepBarLarge : L::kSweepBar);
    progressBar->show();
    // The texts come in a fixed order: counter, "Important" heading, note. A shorter list shows
    // none of the three, so no wrong text lands in a label.
    if (c.texts.size() >= 3) {
        ShowLabel(C::SweepCounter, L::kSweepCounter, c.texts[0]);
        ShowLabel(C::ImportantHeading, large ? L::kSweepImportantLarge : L::kSweepImportant,
                  c.texts[1]);
        ShowLabel(C::SweepNote, large ? L::kSweepNotePlacedLarge : L::kSweepNotePlaced, c.texts[2]);
    }
    ShowLabel(C::SweepHeading, L::kSweepHeading, c.heading);
}

void MainWindow::SetBar(int perMille) {
    progressBar->SetPos(perMille);
}

void MainWindow::SetPercentText(const std::string& text) {
    Label(C::PercentText)->setText(QString::fromStdString(text));
}

void MainWindow::SetBarVisible(bool visible) {
    progressBar->setVisible(visible);
}

void MainWindow::SetPercentVisible(bool visible) {
    Label(C::PercentText)->setVisible(visible);
}

void MainWindow::ShowStepStrip(int index) {
    panel->ShowStepStrip(index);
}

void MainWindow::ShowStatusList(const StatusListModel& list) {
    panel->ShowStatusList(list);
}

void MainWindow::ShowVersionTable(const VersionTableModel& table) {
    panel->ShowVersionTable(table, ShownPageOrFirst());
}

void MainWindow::ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) {
    panel->SetNamesColumn(namesColumn, ShownPageOrFirst());
    Label(C::UpdateTitle)->setText(QString::fromStdString(title));
    // The colours are reset after the names column and the title have changed, for the page now
    // shown.
    panel->ResetPanelColours(ShownPageOrFirst());
}

void MainWindow::SetSweepCounter(const std::string& text) {
    Label(C::SweepCounter)->setText(QString::fromStdString(text));
}

void MainWindow::FocusRegionPicker() {
    regionPicker->setFocus();
}

void MainWindow::OpenRegionList() {
    regionPicker->OpenWithoutAsking();
}

// Gives the picker the taller rectangle its open list uses. With updates on offer Back is hidden,
// otherwise both buttons are shown. The picker keeps this size until a version page places it
// again.
void MainWindow::EnlargeRegionPicker() {
    if (withUpdates_) {
        regionPicker->Place(DesignRect(L::kRegionPickerOpenWithUpdates));
        backButton->hide();
        nextButton->show();
    } else {
        regionPicker->Place(DesignRect(L::kRegionPickerOpenUpToDate));
        nextButton->show();
        backButton->show();
    }
}

void MainWindow::FillWindowArea(const QRect& windowRect, const QColor& colour) {
    // Only queues the fill; PaintClient draws it once. The rectangle counts from the window's
    // corner, which is one pixel up and left of the client's, so a fill at (10, 20) is painted at
    // (9, 19) in the client.
    pendingFills_.emplace_back(windowRect.translated(-1, -1), colour);
    client_->update();
}

void MainWindow::FillCanvasArea(const Box& canvas, const QColor& colour) {
    // The client rectangle is passed on as a window rectangle on purpose of matching the band and
    // the version frame, which are shifted by the same pixel.
    FillWindowArea(DesignRect(canvas), colour);
}

std::unique_ptr<AlertDlg> MainWindow::MakeAlert(const AlertRequest& request, AlertDetails details) {
    const QRect outer = frameGeometry();
    // The right and bottom edges are one past the last pixel: a window at 100 that is 600 wide
    // gives 700.
    const Box window{outer.x(), outer.y(), outer.x() + outer.width(), outer.y() + outer.height()};
    // The hooks are copies of the handlers as they are now. Handlers set later do not reach an
    // alert that already exists.
    AlertDlg::Hooks hooks{handlers.speakerPicked, handlers.openUrl};
    return std::make_unique<AlertDlg>(this, request, window, IsLargeScreen(screenWidth_),
                                      std::move(hooks), std::move(details));
}

void MainWindow::paintEvent(QPaintEvent*) {
    // The one-pixel border around the client.
    QPainter painter(this);
    FillOutline(painter, rect(), QColor(100, 100, 100));
}

// The order is the stacking: white page, footer band, version frame, then the fills on top.
// Everything is drawn from the start in each paint, so what should last must be remembered in a
// member such as footerShown_.
void MainWindow::PaintClient(QPainter& painter) {
    painter.fillRect(QRect(0, 0, clientWidth, clientHeight), kWhite);
    // The band is drawn when a page switch asked for it and kept in later paints, which Qt
    // repaints whole where the system only repaints what was uncovered.
    int pending = 1;
    // Takes the request and clears it in one atomic step. Several requests before a paint lead to
    // one band, and a request made after this line stays for the next paint.
    const bool drawFooter = footerPending.compare_exchange_strong(pending, 0);
    footerShown_ = footerShown_ || drawFooter;
    lastPaintDrewFooter_ = drawFooter;
    if (footerShown_) {
        const QPixmap band = Picture(largeLayout ? kFooterLargeId : kFooterId);
        const int offset = IsLargeScreen(screenWidth_) ? 90 : 60;
        // Drawn through the whole window's origin: one pixel up and left of the client.
        painter.drawPixmap(QRect(0, clientHeight - offset - 1, clientWidth,
                                 static_cast<int>(band.deviceIndependentSize().height())),
                           band);
    }
    DrawVersionFrame(painter);
    // A page switch repaints the whole window after its handler has run, so the fills made
    // before that paint are erased by it; only fills without a page switch stay on top.
    if (drawFooter) pendingFills_.clear();
    for (const auto& [area, colour] : pendingFills_) painter.fillRect(area, colour);
    // Each fill is painted once. The next paint starts from white again, and the filled area then
    // shows what the page itself draws there.
    pendingFills_.clear();
}

void MainWindow::DrawVersionFrame(QPainter& painter) {
    // Cleared before the early return, so the list is empty when a page without a version table is
    // painted.
    lastFrameLines_.clear();
    if (!shownPage_ || !ShowsVersionTable(*shownPage_)) return;
    const L::VersionFrame& f = shownPage_ == WizardPage::UpgradeOver ? L::kFrameCompleted
                               : withUpdates_                        ? L::kFrameWithUpdates
                                                                     : L::kFrameUpToDate;
    const QRect h = DesignRect(f.head);
    const int l = h.left();
    const int t = h.top();
    // Edges here are left plus width and top plus height, one past the last pixel. QRect::right()
    // and bottom() would give one less and shift the lines.
    const int r = h.left() + h.width();
    const int b = h.top() + h.height();
    // Sends a single canvas height through the same scaling as the boxes, by way of a box without
    // extent, so the lines meet the labels placed with DesignRect.
    auto y = [&](int canvasY) { return DesignRect(Box{0, canvasY, 0, canvasY}).top(); };
    const int upperBottom = y(f.upperBottom);
    const int lowerTop = y(f.lowerTop);
    const int lowerBottom = y(f.lowerBottom);
    const QRect rules = DesignRect(f.rules);
    const int rulesRight = rules.left() + rules.width();
    const int rulesBottom = rules.top() + rules.height();
    // box(10, 20, 15, 24) draws its top at y 20 from x 10 to 14, its right side at x 14 and its
    // bottom at y 23.
    auto box = [&](int x1, int y1, int x2, int y2) {
        // A rectangle outline from (x1, y1) to (x2, y2), end points excluded as lines are.
        lastFrameLines_.push_back(QLine(x1, y1, x2 - 1, y1));
        lastFrameLines_.push_back(QLine(x2 - 1, y1, x2 - 1, y2 - 1));
        lastFrameLines_.push_back(QLine(x1, y2 - 1, x2 - 1, y2 - 1));
        lastFrameLines_.push_back(QLine(x1, y1, x1, y2 - 1));
    };
    // Since the end is excluded, r + 1 puts the right side exactly on x = r, where the separate
    // line below the head also ends.
    box(l, t, r + 1, upperBottom);
    lastFrameLines_.push_back(QLine(l, b + 1, r, b + 1));
    box(l, lowerTop, r + 1, lowerBottom);
    lastFrameLines_.push_back(QLine(rules.left(), rules.top(), rulesRight - 1, rules.top()));
    lastFrameLines_.push_back(QLine(rules.left(), rulesBottom, rulesRight - 1, rulesBottom));
    // Through the whole window's origin, like the band.
    for (QLine& line : lastFrameLines_) line.translate(-1, -1);
    for (const QLine& line : lastFrameLines_) FillLine(painter, line, kFrameGrey);
}

void MainWindow::CloseForWizard() {
    // Set before close(), which delivers the close event at once: closeEvent has to see that the
    // wizard itself is closing.
    wizardCloses_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An ignored event leaves the window open. The answer depends on who closes and on the page
    // shown, which may be none yet.
    if (closeQuestion_.Holds(wizardCloses_, shownPage_))
        event->ignore();
    else
        event->accept();
}

bool MainWindow::ClosesOnEscape(const QObject* watched) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Reads a property of the window that holds the widget, so it counts for every control inside
    // it. FailureDetails sets it; a window without it yields an invalid value, which converts to
    // false.
    return widget && widget->window()->property("closesOnEscape").toBool();
}

bool MainWindow::IsInOpenList(const QObject* watched) {
    const QWidget* popup = QApplication::activePopupWidget();
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // The search for an item view tells a drop-down list from other popups such as menus, whose
    // Enter and Escape stay blocked.
    return popup && widget && widget->window() == popup && popup->findChild<QAbstractItemView*>();
}

// Returning true ends the event's journey. The key part looks at events for all objects of the
// application, the mouse part only at those for client_.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        // Qt sends this event before the key press to ask whether a widget wants the key for
        // itself. Dropping only the press would come too late for a shortcut.
        case QEvent::ShortcutOverride: {
            // Keys that would close a window or take a default button (and so skip a page) are
            // dropped everywhere; Tab and Space still reach the buttons for keyboard users.
            // Inside an open drop-down list Enter takes the entry and Escape closes only the list;
            // a view that only shows text (a failure's details) closes with Escape.
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool inOpenList = IsInOpenList(watched);
            const bool closes =
                (key->key() == Qt::Key_Escape && !inOpenList && !ClosesOnEscape(watched)) ||
                (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier)) ||
                key->matches(QKeySequence::Close) || key->matches(QKeySequence::Quit);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (closes || (enter && !inOpenList)) return true;
            break;
        }
        default:
            break;
    }
    const bool mouseEvent = event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseMove ||
                            event->type() == QEvent::MouseButtonRelease;
    if (watched != client_ || !mouseEvent) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // The platform's own move works where a client cannot place its top-level window
        // (Wayland); where the platform offers none, the window follows the pointer itself.
        ++systemMoveRequests_;
        // windowHandle() is null until the native window exists. Once the platform takes over the
        // move, dragging_ stays false and the branches below leave the window alone.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            ++systemMoves_;
            return true;
        }
        dragging_ = true;
        // Remembers where in the window it was gripped. With the window at (480, 250) and the
        // pointer at (500, 300) the offset is (20, 50), so a pointer at (600, 310) proposes (580,
        // 260).
        dragOffset_ = mouse->globalPosition().toPoint() - pos();
        return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_) {
        const QPoint proposed = mouse->globalPosition().toPoint() - dragOffset_;
        // The proposal is limited by the stored screen size, so the window stops at the edge while
        // the pointer goes on.
        const Point kept = KeepOnScreen({proposed.x(), proposed.y()}, width(), height(),
                                        screenWidth_, screenHeight_);
        move(kept.x, kept.y);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && dragging_) {
        dragging_ = false;
        return true;
    }
    return false;
}

}  // namespace tarn
