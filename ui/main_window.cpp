#include "ui/main_window.h"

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
#include "ui/layout_rects.h"
#include "ui/resources.h"
#include "wizard/settings.h"
#include "wizard/window_texts.h"

namespace tarn {

namespace L = layout;

const QColor kWhite(255, 255, 255);
const QColor kFrameGrey(180, 180, 180);
const QColor kFillGrey(240, 240, 240);
const QColor kWarningRed(232, 17, 35);
const QColor kAccent(0, 120, 215);
const QColor kBarBackground(220, 220, 220);

// The client area: paints the page background and takes the drags of the window.
class ClientArea : public QWidget {
  public:
    ClientArea(CNewTarnWDlg* window) : QWidget(window), window_(window) {
        setObjectName(QStringLiteral("client"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        window_->PaintClient(painter);
    }

  private:
    CNewTarnWDlg* window_;
};

void RegionPicker::showPopup() {
    if (beforeDropDown) beforeDropDown();
    OpenWithoutAsking();
}

CNewTarnWDlg::CNewTarnWDlg(WindowOptions options, int lgIndex)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    InitUiResources();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    screenWidth_ = options.screenWidth.value_or(screenRect.width());
    screenHeight_ = options.screenHeight.value_or(screenRect.height());
    largeLayout = IsLargeScreen(screenWidth_);
    clientWidth = largeLayout ? kLargeClientWidth : kClientWidth;
    clientHeight = largeLayout ? kLargeClientHeight : kClientHeight;

    setObjectName(QStringLiteral("102"));
    setWindowTitle(QString::fromLatin1(kMainWindowTitle));
    setWindowIcon(WindowIcon());
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The outer size adds the one-pixel border; the window opens at the screen's corner.
    setFixedSize(clientWidth + 2, clientHeight + 2);
    move(0, 0);

    fonts_ = MakeWindowFonts(largeLayout);
    client_ = new ClientArea(this);
    client_->setObjectName(QStringLiteral("client"));
    InstallAccessibility();
    client_->setGeometry(1, 1, clientWidth, clientHeight);
    client_->installEventFilter(this);
    CreateControls(lgIndex);
    qApp->installEventFilter(this);
}

CNewTarnWDlg::~CNewTarnWDlg() {
    qApp->removeEventFilter(this);
    searchAnimation->Stop();
}

QRect CNewTarnWDlg::DesignRect(const Box& canvas, RectMode mode) const {
    const Box b = tarn::DesignRect(canvas, clientWidth, clientHeight, mode);
    return QRect(b.x1, b.y1, b.width(), b.height());
}

void CNewTarnWDlg::Place(QWidget* widget, const Box& canvas) {
    widget->setGeometry(DesignRect(canvas));
}

void CNewTarnWDlg::PlacePicture(QLabel* picture, const Box& canvas) {
    // A picture control takes its bitmap's size; only its corner is placed.
    const QRect r = DesignRect(canvas);
    const QPixmap pixmap = picture->pixmap();
    const QSize size = pixmap.deviceIndependentSize().toSize();
    picture->setGeometry(r.x(), r.y(), size.width(), size.height());
}

void CNewTarnWDlg::PlaceTopPanelIcons() {
    // The symbols stand in the note's runs of blanks after "between" and "and". Their corners
    // give the row; across, each is put into its gap as the bundled face lays the words out,
    // with the gap widened where it is narrower than a symbol and its margins, so that neither
    // touches a word.
    QLabel* note = Label(2020);
    if (!note) return;
    const QString text = note->text();
    const bool large = largeLayout;
    const Box corners[2] = {large ? L::kTopPanelIcon0Large : L::kTopPanelIcon0,
                            large ? L::kTopPanelIcon1Large : L::kTopPanelIcon1};
    const char* words[2] = {"between", " and"};
    QFont font = fonts_.small;
    const int margin = large ? 3 : 2;
    struct Gap {
        int from = -1;  // first blank
        int blanks = 0;
    };
    Gap gaps[2];
    for (int i = 0; i < 2; ++i) {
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
        const double needed =
            topPanelIcons[0]->pixmap().deviceIndependentSize().width() + 2.0 * margin;
        // Qt widens a run of blanks by the word spacing only once, so the letters are spaced
        // a little instead, which widens every blank of the gap.
        if (room < needed)
            font.setLetterSpacing(QFont::AbsoluteSpacing, (needed - room) / gaps[0].blanks + 0.05);
    }
    note->setFont(font);
    const QFontMetricsF metrics(font);
    const int textLeft = note->x() + note->contentsRect().left();
    for (int i = 0; i < 2; ++i) {
        QLabel* icon = topPanelIcons[i];
        PlacePicture(icon, corners[i]);
        if (gaps[i].from < 0) continue;
        const double from = metrics.horizontalAdvance(text.left(gaps[i].from));
        const double to = metrics.horizontalAdvance(text.left(gaps[i].from + gaps[i].blanks));
        const double width = icon->pixmap().deviceIndependentSize().width();
        const double left = std::max((from + to - width) / 2.0, from + margin);
        icon->move(textLeft + static_cast<int>(std::lround(left)), icon->y());
    }
}

QLabel* CNewTarnWDlg::CreateLabel(int id, const Box& place, const std::string& text,
                                  const QFont* font) {
    auto* label = new QLabel(client_);
    label->setObjectName(QString::number(id));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Page texts are black on the page; "Important" is warning red.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, id == 1115 ? kWarningRed : QColor(Qt::black));
    label->setPalette(palette);
    if (font) label->setFont(*font);
    label->setGeometry(DesignRect(place));
    label->setText(QString::fromStdString(text));
    label->show();
    labels_[id] = label;
    return label;
}

QLabel* CNewTarnWDlg::CreatePicture(int id, const Box& place, const QPixmap& picture) {
    auto* label = new QLabel(client_);
    label->setObjectName(QString::number(id));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setPixmap(picture);
    PlacePicture(label, place);
    label->show();
    return label;
}

QLabel* CNewTarnWDlg::Label(int id) const {
    auto found = labels_.find(id);
    return found == labels_.end() ? nullptr : found->second;
}

void CNewTarnWDlg::CreateControls(int lgIndex) {
    const bool large = largeLayout;
    const bool largeScreen = IsLargeScreen(screenWidth_);
    const auto map = [this](const Box& b) { return DesignRect(b); };
    panel = std::make_unique<StatusPanel>(client_, fonts_, large, map);

    auto textButton = [&](int id, const Box& place, const char* label) {
        auto* button = new SkinButton(client_);
        button->setObjectName(QString::number(id));
        button->setFont(fonts_.text);
        button->setText(QString::fromLatin1(label));
        button->setCursor(HandCursor());
        Place(button, place);
        return button;
    };
    nextButton = textButton(1004, L::kNext, "Next");
    backButton = textButton(1003, L::kBack, "Back");
    updateButton = textButton(1000, L::kUpdate, "Update");
    closeButton = new SkinButton(client_);
    closeButton->setObjectName(QStringLiteral("1005"));
    closeButton->SetPicture(Picture(193));
    closeButton->setCursor(HandCursor());
    closeButton->setGeometry(DesignRect(L::kClosePercent, RectMode::Percent));
    closeButton->setAccessibleName(QStringLiteral("Close"));

    guidePicture = CreatePicture(1053, L::kGuidePicture,
                                 Picture(large ? kGuidePictureIdsLarge[0] : kGuidePictureIds[0]));
    logoPicture = CreatePicture(
        1116, L::kLogo, large ? Picture(196) : PictureAt(156, kSmallLogoWidth, kSmallLogoHeight));

    languagePicker = new MyComboBox(client_, largeScreen, false);
    languagePicker->setObjectName(QStringLiteral("1051"));
    languagePicker->setAccessibleName(QStringLiteral("Language"));
    languagePicker->setFont(fonts_.text);
    languagePicker->Place(DesignRect(L::kLanguagePicker));
    for (const char* entry : kLanguagePickerEntries)
        languagePicker->addItem(QString::fromUtf8(entry));
    const auto selection = LanguagePickerSelection(lgIndex);
    languagePicker->setCurrentIndex(selection ? static_cast<int>(*selection) : -1);
    languagePicker->setEnabled(false);

    CreateLabel(2000, L::kWindowTitle, kWindowTitle, &fonts_.text)->hide();

    saveAsDefault = new CIconButton(client_, largeScreen);
    saveAsDefault->setObjectName(QStringLiteral("1054"));
    saveAsDefault->setText(QString::fromLatin1(kSaveAsDefaultLabel));
    saveAsDefault->uncheckedBitmap = Picture(large ? 220 : 218);
    saveAsDefault->checkedBitmap = Picture(large ? 221 : 219);
    saveAsDefault->ticked = 1;
    Place(saveAsDefault, large ? L::kSaveAsDefaultLarge : L::kSaveAsDefault);
    connect(saveAsDefault, &QAbstractButton::clicked, this, [this] {
        if (handlers.saveAsDefaultChanged) handlers.saveAsDefaultChanged(saveAsDefault->ticked);
    });

    const PageContent guide[6] = {PageContentFor(0, 0), PageContentFor(1, 0), PageContentFor(2, 0),
                                  PageContentFor(3, 0), PageContentFor(4, 0), PageContentFor(5, 0)};
    CreateLabel(2001, large ? L::kHeading1Large : L::kHeading1, guide[1].heading, &fonts_.heading);
    CreateLabel(2002, L::kHeading2, guide[2].heading, &fonts_.heading);
    CreateLabel(2003, large ? L::kHeading3Large : L::kHeading3, guide[3].heading, &fonts_.heading);
    CreateLabel(2015, L::kHeading4, guide[4].heading, &fonts_.heading);
    CreateLabel(2016, large ? L::kHeading5Large : L::kHeading5, guide[5].heading, &fonts_.heading);
    const PageContent search = PageContentFor(6, 0);
    CreateLabel(2004, L::kSearchText, search.heading, &fonts_.text);
    CreateLabel(2017, L::kNetworkHint, search.texts.at(0), &fonts_.text);

    searchAnimation = new BusyAnimation(client_, large ? kBusyAnimationLarge : kBusyAnimation);
    searchAnimation->setObjectName(QStringLiteral("1050"));
    searchAnimation->setAttribute(Qt::WA_TransparentForMouseEvents);
    Place(searchAnimation, L::kBusyFirst);

    CreateLabel(2005, L::kCheckText, PageContentFor(7, 0).heading, &fonts_.text);
    CreateLabel(2101, L::kResultHeading, "", &fonts_.heading);
    CreateLabel(2018, L::kHeadRow, "", nullptr);

    regionPicker = new RegionPicker(client_, largeScreen);
    regionPicker->setObjectName(QStringLiteral("1052"));
    regionPicker->setAccessibleName(QStringLiteral("Country or region"));
    regionPicker->setFont(fonts_.picker);
    for (const char* entry : kRegionPickerEntries)
        regionPicker->addItem(QString::fromLatin1(entry));
    regionPicker->Place(DesignRect(L::kRegionPicker));
    regionPicker->setCursor(Qt::ArrowCursor);
    regionPicker->beforeDropDown = [this] {
        if (handlers.regionDropDown) handlers.regionDropDown();
        // What the answer asked for (the enlargement) is in place before the list drops.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        FillCanvasArea(L::kPickerFill1, kFillGrey);
        FillCanvasArea(L::kPickerFill2, kFillGrey);
    };
    connect(regionPicker, &QComboBox::activated, this, [this](int index) {
        FillCanvasArea(L::kPageFill, kWhite);
        if (handlers.regionChange) handlers.regionChange(index);
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        FillCanvasArea(L::kPickerFill1, kFillGrey);
        FillCanvasArea(L::kPickerFill2, kFillGrey);
    });

    linkButton = new SkinButton(client_);
    linkButton->setObjectName(QStringLiteral("1017"));
    linkButton->SetPicture(Picture(large ? 203 : 161));
    Place(linkButton, large ? L::kLinkLarge : L::kLink);
    linkButton->setAccessibleName(QStringLiteral("Product page"));

    progressBar = new CMyProgressCtrl(client_);
    progressBar->setObjectName(QStringLiteral("1006"));
    progressBar->barColour = kAccent;
    progressBar->backColour = kBarBackground;
    progressBar->SetRange(1, 1000);
    Place(progressBar, L::kProgressBar);

    CreateLabel(2020, L::kTopPanelNote, large ? kTopPanelNoteLarge : kTopPanelNote, &fonts_.small);
    for (int i = 0; i < 5; ++i) {
        checkMarks[i] = CreatePicture(1125 + i, L::kCheckMarks[i], Picture(large ? 204 : 162));
        panel->checkMarks[i] = checkMarks[i];
    }
    topPanelIcons[0] = CreatePicture(1129, large ? L::kTopPanelIcon0Large : L::kTopPanelIcon0,
                                     Picture(large ? 205 : 189));
    topPanelIcons[1] = CreatePicture(1129, large ? L::kTopPanelIcon1Large : L::kTopPanelIcon1,
                                     Picture(large ? 206 : 191));
    topPanelIcons[0]->setObjectName(QStringLiteral("topPanelIcon0"));
    topPanelIcons[1]->setObjectName(QStringLiteral("topPanelIcon1"));
    PlaceTopPanelIcons();
    for (QLabel* picture : checkMarks) picture->hide();
    for (QLabel* picture : topPanelIcons) picture->hide();

    CreateLabel(2019, L::kUpdateTitle, SpeakerTitle(kDefaultSpeakerName), &fonts_.heading);
    auto* percent = CreateLabel(2006, L::kBarOfPage[0].percent, "", &fonts_.small);
    percent->setGeometry(DesignRect(L::kPercentPercent, RectMode::Percent));
    CreateLabel(1115, L::kImportant, kImportantHeading, &fonts_.small);
    CreateLabel(2012, L::kSweepCounter, kSweepCounterInitial, &fonts_.small);
    CreateLabel(2014, L::kSweepHeading, kSweepHeading, &fonts_.recover);
    CreateLabel(2109, L::kSweepNote, "", &fonts_.small);

    connect(nextButton, &QPushButton::clicked, this, [this] {
        if (handlers.next) handlers.next();
    });
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (handlers.back) handlers.back();
    });
    connect(updateButton, &QPushButton::clicked, this, [this] {
        FillCanvasArea(L::kUpdateFill, kWhite);
        if (handlers.update) handlers.update();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        FillCanvasArea(L::kUpdateFill, kWhite);
    });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        footerPending.store(1);
        client_->update();
        if (handlers.close) handlers.close();
    });
    connect(linkButton, &QPushButton::clicked, this, [this] {
        if (handlers.link) handlers.link();
    });
}

void CNewTarnWDlg::HidePageControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             languagePicker, regionPicker, guidePicture, searchAnimation, nextButton, backButton,
             closeButton, updateButton, linkButton, progressBar, saveAsDefault})
        w->hide();
    for (auto& [id, label] : labels_)
        if (id != 2000) label->hide();
    panel->HideAll();
    for (QLabel* picture : topPanelIcons) picture->hide();
}

void CNewTarnWDlg::ShowLabel(int id, const Box& place, const std::string& text) {
    QLabel* label = Label(id);
    label->setGeometry(DesignRect(place));
    label->setText(QString::fromStdString(text));
    label->show();
}

void CNewTarnWDlg::ApplyButtons(const PageContent& page) {
    auto apply = [](SkinButton* button, const PageButton& state) {
        if (!state.label.empty()) button->setText(QString::fromStdString(state.label));
        button->setVisible(state.visible);
    };
    apply(nextButton, page.next);
    apply(backButton, page.back);
    apply(updateButton, page.update);
    apply(closeButton, page.close);
    apply(linkButton, page.link);
}

void CNewTarnWDlg::PlaceVersionColumns(int page, bool withUpdates) {
    const L::VersionColumns& c = page == 15    ? L::kColumnsCompleted
                                 : withUpdates ? L::kColumnsWithUpdates
                                               : L::kColumnsUpToDate;
    Place(panel->names, c.names);
    Place(panel->labels, c.labels);
    Place(panel->master, c.master);
    Place(panel->slave, c.slave);
}

void CNewTarnWDlg::EndOfSweep() {
    for (int id : {2012, 2014, 1115, 2109}) Label(id)->hide();
    Place(Label(1115), L::kImportant);
    for (int id : {2006, 2019, 2020, 1115}) Label(id)->show();
    panel->statusList->show();
    panel->updateNote->show();
    for (QLabel* picture : topPanelIcons) picture->show();
}

void CNewTarnWDlg::ApplyPage(const PageContent& c) {
    const int page = c.page;
    const int previous = shownPage_;
    shownPage_ = page;
    const bool large = largeLayout;
    if (page < 10 || page > 14) {
        HidePageControls();
        footerPending.store(1);
        client_->update();
    } else if (previous == kPageSweep) {
        EndOfSweep();
    }

    if (page >= 0 && page <= 6) {
        const int id = large ? kGuidePictureIdsLarge[page] : kGuidePictureIds[page];
        guidePicture->setPixmap(Picture(id));
        const Point corner = L::kGuideCorner[page];
        PlacePicture(guidePicture, Box{corner.x, corner.y, corner.x, corner.y});
        guidePicture->show();
    }
    static const int kGuideHeadingIds[6] = {0, 2001, 2002, 2003, 2015, 2016};
    switch (page) {
        case 0:
            Place(saveAsDefault, large ? L::kSaveAsDefaultLarge : L::kSaveAsDefault);
            languagePicker->Place(DesignRect(L::kLanguagePicker));
            languagePicker->show();
            saveAsDefault->show();
            titleShown_ = true;
            Label(2000)->show();
            break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
            if (page == 1) {
                Place(nextButton, L::kNext);
                Place(backButton, L::kBack);
            }
            QLabel* heading = Label(kGuideHeadingIds[page]);
            heading->setText(QString::fromStdString(c.heading));
            heading->show();
            break;
        }
        case 6:
            Place(searchAnimation, page7Shown_ ? L::kBusyAfterPage7 : L::kBusyFirst);
            searchAnimation->show();
            Label(2004)->setText(QString::fromStdString(c.heading));
            Label(2004)->show();
            if (!c.texts.empty()) Label(2017)->setText(QString::fromStdString(c.texts[0]));
            Label(2017)->show();
            break;
        case 7:
            page7Shown_ = true;
            Place(searchAnimation, L::kBusyAfterPage7);
            searchAnimation->show();
            Label(2005)->setText(QString::fromStdString(c.heading));
            Label(2005)->show();
            break;
        case 8: {
            withUpdates_ = c.update.visible;
            FillCanvasArea(L::kPageFill, kWhite);
            if (withUpdates_) {
                ShowLabel(2101, L::kResultHeading, c.heading);
                Place(Label(2018), L::kHeadRow);
                regionPicker->Place(DesignRect(L::kRegionPickerWithUpdates));
                Place(nextButton, L::kNextAnotherSpeaker);
                Place(linkButton, large ? L::kLinkLarge : L::kLink);
                linkButton->setAccessibleName(QStringLiteral("Product page"));
            } else {
                Place(nextButton, L::kNextFinish);
                Place(backButton, L::kBackAnotherSpeaker);
                ShowLabel(2101, L::kResultHeadingUpToDate, c.heading);
                Place(Label(2018), L::kHeadRowLower);
                regionPicker->Place(DesignRect(L::kRegionPickerUpToDate));
                Place(linkButton, large ? L::kLinkUpToDateLarge : L::kLinkUpToDate);
            }
            Label(2018)->show();
            // The entry chosen for the speaker's region, or the user's last pick.
            if (c.regionPickerEntry >= 0 && c.regionPickerEntry < regionPicker->count())
                regionPicker->setCurrentIndex(c.regionPickerEntry);
            regionPicker->show();
            PlaceVersionColumns(8, withUpdates_);
            break;
        }
        case 9:
            Place(progressBar, L::kBarOfPage[0].bar);
            ShowLabel(2006, L::kBarOfPage[0].percent, "0%");
            progressBar->show();
            Label(2019)->show();
            if (c.texts.size() >= 2) {
                ShowLabel(2020, L::kTopPanelNote, c.texts[0]);
                ShowLabel(1115, L::kImportant, c.texts[1]);
            }
            panel->statusList->show();
            panel->updateNote->show();
            PlaceTopPanelIcons();
            for (QLabel* picture : topPanelIcons) picture->show();
            break;
        case 10:
        case 11:
        case 12:
        case 13: {
            const L::BarPlace& place = L::kBarOfPage[page - 9];
            Place(progressBar, place.bar);
            QLabel* percent = Label(2006);
            percent->hide();
            Place(percent, place.percent);
            percent->setText(QStringLiteral("0%"));
            percent->show();
            break;
        }
        case 14:
            progressBar->hide();
            Label(2006)->hide();
            break;
        case 15:
            for (QLabel* mark : checkMarks) mark->hide();
            Place(nextButton, L::kNextCompleted);
            Place(backButton, L::kBackCompleted);
            ShowLabel(2101, L::kResultHeadingCompleted, c.heading);
            Place(Label(2018), L::kHeadRowLower);
            Label(2018)->show();
            PlaceVersionColumns(15, false);
            break;
        case kPageSweep: {
            QLabel* percent = Label(2006);
            percent->setText(QString());
            percent->hide();
            Place(progressBar, large ? L::kSweepBarLarge : L::kSweepBar);
            progressBar->show();
            if (c.texts.size() >= 3) {
                ShowLabel(2012, L::kSweepCounter, c.texts[0]);
                ShowLabel(1115, large ? L::kSweepImportantLarge : L::kSweepImportant, c.texts[1]);
                ShowLabel(2109, large ? L::kSweepNotePlacedLarge : L::kSweepNotePlaced, c.texts[2]);
            }
            ShowLabel(2014, L::kSweepHeading, c.heading);
            break;
        }
        default:
            break;
    }
    if (titleShown_) Label(2000)->show();
    if (page < 10 || page > 14) ApplyButtons(c);
    if (page == kPageSweep) nextButton->hide();
}

void CNewTarnWDlg::SetBar(int perMille) {
    progressBar->SetPos(perMille);
}

void CNewTarnWDlg::SetPercentText(const std::string& text) {
    Label(2006)->setText(QString::fromStdString(text));
}

void CNewTarnWDlg::SetBarVisible(bool visible) {
    progressBar->setVisible(visible);
}

void CNewTarnWDlg::SetPercentVisible(bool visible) {
    Label(2006)->setVisible(visible);
}

void CNewTarnWDlg::ShowStepStrip(int index) {
    panel->ShowStepStrip(index);
}

void CNewTarnWDlg::ShowStatusList(const StatusListModel& list) {
    panel->ShowStatusList(list);
}

void CNewTarnWDlg::ShowVersionTable(const VersionTableModel& table) {
    panel->ShowVersionTable(table, shownPage_);
}

void CNewTarnWDlg::ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) {
    panel->SetNamesColumn(namesColumn, shownPage_);
    Label(2019)->setText(QString::fromStdString(title));
    panel->ResetPanelColours(shownPage_);
}

void CNewTarnWDlg::SetSweepCounter(const std::string& text) {
    Label(2012)->setText(QString::fromStdString(text));
}

void CNewTarnWDlg::FocusRegionPicker() {
    regionPicker->setFocus();
}

void CNewTarnWDlg::OpenRegionList() {
    regionPicker->OpenWithoutAsking();
}

void CNewTarnWDlg::EnlargeRegionPicker() {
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

void CNewTarnWDlg::FillWindowArea(const QRect& windowRect, const QColor& colour) {
    pendingFills_.emplace_back(windowRect.translated(-1, -1), colour);
    client_->update();
}

void CNewTarnWDlg::FillCanvasArea(const Box& canvas, const QColor& colour) {
    FillWindowArea(DesignRect(canvas), colour);
}

std::unique_ptr<AlertDlg> CNewTarnWDlg::MakeAlert(const AlertRequest& request) {
    const QRect outer = frameGeometry();
    const Box window{outer.x(), outer.y(), outer.x() + outer.width(), outer.y() + outer.height()};
    AlertDlg::Hooks hooks{handlers.speakerPicked, handlers.openUrl};
    return std::make_unique<AlertDlg>(this, request, window, IsLargeScreen(screenWidth_),
                                      std::move(hooks));
}

void CNewTarnWDlg::paintEvent(QPaintEvent*) {
    // The one-pixel border around the client.
    QPainter painter(this);
    painter.setPen(QColor(100, 100, 100));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CNewTarnWDlg::PaintClient(QPainter& painter) {
    painter.fillRect(QRect(0, 0, clientWidth, clientHeight), kWhite);
    // The band is drawn when a page switch asked for it and kept in later paints, which Qt
    // repaints whole where the system only repaints what was uncovered.
    int pending = 1;
    const bool drawFooter = footerPending.compare_exchange_strong(pending, 0);
    footerShown_ = footerShown_ || drawFooter;
    lastPaintDrewFooter_ = drawFooter;
    if (footerShown_) {
        const QPixmap band = Picture(largeLayout ? 194 : 160);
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
    pendingFills_.clear();
}

void CNewTarnWDlg::DrawVersionFrame(QPainter& painter) {
    lastFrameLines_.clear();
    if (shownPage_ != 8 && shownPage_ != 15) return;
    const L::VersionFrame& f = shownPage_ == 15 ? L::kFrameCompleted
                               : withUpdates_   ? L::kFrameWithUpdates
                                                : L::kFrameUpToDate;
    const QRect h = DesignRect(f.head);
    const int l = h.left();
    const int t = h.top();
    const int r = h.left() + h.width();
    const int b = h.top() + h.height();
    auto y = [&](int canvasY) { return DesignRect(Box{0, canvasY, 0, canvasY}).top(); };
    const int upperBottom = y(f.upperBottom);
    const int lowerTop = y(f.lowerTop);
    const int lowerBottom = y(f.lowerBottom);
    const QRect rules = DesignRect(f.rules);
    const int rulesRight = rules.left() + rules.width();
    const int rulesBottom = rules.top() + rules.height();
    auto box = [&](int x1, int y1, int x2, int y2) {
        // A rectangle outline from (x1, y1) to (x2, y2), end points excluded as lines are.
        lastFrameLines_.push_back(QLine(x1, y1, x2 - 1, y1));
        lastFrameLines_.push_back(QLine(x2 - 1, y1, x2 - 1, y2 - 1));
        lastFrameLines_.push_back(QLine(x1, y2 - 1, x2 - 1, y2 - 1));
        lastFrameLines_.push_back(QLine(x1, y1, x1, y2 - 1));
    };
    box(l, t, r + 1, upperBottom);
    lastFrameLines_.push_back(QLine(l, b + 1, r, b + 1));
    box(l, lowerTop, r + 1, lowerBottom);
    lastFrameLines_.push_back(QLine(rules.left(), rules.top(), rulesRight - 1, rules.top()));
    lastFrameLines_.push_back(QLine(rules.left(), rulesBottom, rulesRight - 1, rulesBottom));
    // Through the whole window's origin, like the band.
    for (QLine& line : lastFrameLines_) line.translate(-1, -1);
    painter.setPen(QPen(kFrameGrey, 1));
    for (const QLine& line : lastFrameLines_) painter.drawLine(line);
}

bool CNewTarnWDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            // Keys that would close a window or take a default button (and so skip a page) are
            // dropped everywhere; Tab and Space still reach the buttons for keyboard users.
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool closes =
                key->key() == Qt::Key_Escape ||
                (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier)) ||
                key->matches(QKeySequence::Close) || key->matches(QKeySequence::Quit);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (closes || enter) return true;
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
        if (windowHandle() && windowHandle()->startSystemMove()) {
            ++systemMoves_;
            return true;
        }
        dragging_ = true;
        dragOffset_ = mouse->globalPosition().toPoint() - pos();
        return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_) {
        const QPoint proposed = mouse->globalPosition().toPoint() - dragOffset_;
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
