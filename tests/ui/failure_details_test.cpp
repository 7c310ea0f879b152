// A failure explains itself in the window: the "Details" link of its alert, clicked or reached
// with the keyboard, shows the reasons in words and where the log and the report are; "Copy"
// puts them on the clipboard, "Open log folder" shows the folder through the desktop portal or
// else xdg-open, and Escape closes the details only.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/log.h"
#include "tests/common/private_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/failure_details.h"
#include "ui/skin_button.h"

namespace tarn {
namespace {

// Sets an environment variable for one scope, and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class FailureDetailsTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { ASSERT_EQ(log::Open({logs_.Path(), false}), ""); }
    void TearDown() override { log::Close(); }

    std::string LogFile() const { return logs_.File("tarn-update.log"); }

    // Raises `kind` from a supervisor thread, and lets `inspect` work on the alert once the
    // window system has made it the active window (keys go to it then).
    void Raise(WindowFixture& f, AlertKind kind, const std::function<void(AlertDlg&)>& inspect) {
        f.session->view.SetReportFolder(reports_.Path());
        ShowPreviewPage(*f.session, WizardPage::Download, 0x07);
        const bool shown = RaisePreviewAlert(
            *f.session, kind,
            [&](AlertDlg& d) {
                EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
                inspect(d);
            },
            2);
        EXPECT_TRUE(shown);
    }

    static FailureDetails* OpenByMouse(AlertDlg& d) {
        EXPECT_NE(d.detailsLink, nullptr);
        if (!d.detailsLink) return nullptr;
        QTest::mouseClick(d.detailsLink, Qt::LeftButton);
        Settle();
        return d.openDetails();
    }

    testing::TempFolder logs_;
    testing::TempFolder reports_;
};

TEST_P(FailureDetailsTest, TheReasonInWordsAndWhereTheLogAndReportAreCopiedWhole) {
    WindowFixture f(GetParam());
    log::Failure("104 on page 12", "the slave speaker refused its DSP image", "verify state 3");
    Raise(f, AlertKind::UpdateUnsuccessful, [&](AlertDlg& d) {
        FailureDetails* details = OpenByMouse(d);
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isVisible());
        const std::string text = details->text->toPlainText().toStdString();
        EXPECT_EQ(text,
                  "Error code: 104\n"
                  "Reason: the slave speaker refused its DSP image\n"
                  "\n"
                  "Log: " +
                      LogFile() +
                      "\n"
                      "Report: saved in " +
                      reports_.Path() + " when the tool closes");
        // Over the alert, and every button inside the details.
        EXPECT_TRUE(details->geometry().contains(d.geometry().center()));
        for (const SkinButton* button : {details->copy, details->openFolder, details->close})
            EXPECT_TRUE(details->rect().contains(button->geometry())) << button->text().data();

        QTest::mouseClick(details->copy, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
        EXPECT_EQ(details->status->text(), QStringLiteral("The details were copied."));

        QTest::keyClick(details, Qt::Key_Escape);
        Settle();
        EXPECT_TRUE(!d.openDetails() || !d.openDetails()->isVisible());
        EXPECT_TRUE(d.isVisible()) << "Escape closed the alert under the details";
        EXPECT_EQ(d.result(), 0);
    });
    // The next failure shows its own reasons, not the last alert's again.
    Raise(f, AlertKind::DataTransmissionFail, [&](AlertDlg& d) {
        FailureDetails* details = OpenByMouse(d);
        ASSERT_NE(details, nullptr);
        const std::string text = details->text->toPlainText().toStdString();
        EXPECT_EQ(text.rfind("Error code: 202\nReason: none was recorded\n", 0), 0u) << text;
    });
}

TEST_P(FailureDetailsTest, ReachedWithTabAndOpenedWithSpace) {
    WindowFixture f(GetParam());
    Raise(f, AlertKind::SpeakerConnectionLost, [&](AlertDlg& d) {
        ASSERT_NE(d.detailsLink, nullptr);
        for (int tab = 0; tab < 4 && QApplication::focusWidget() != d.detailsLink; ++tab) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d,
                            Qt::Key_Tab);
            Settle();
        }
        ASSERT_EQ(QApplication::focusWidget(), d.detailsLink);
        QTest::keyClick(d.detailsLink, Qt::Key_Space);
        Settle();
        FailureDetails* details = d.openDetails();
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isVisible());
        // The focus comes with the window system's activation, a moment after the window.
        EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == details->close; }))
            << "the focus is on "
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
        QTest::keyClick(details->close, Qt::Key_Space);
        Settle();
        EXPECT_TRUE(!d.openDetails() || !d.openDetails()->isVisible());
        EXPECT_TRUE(d.isVisible());
    });
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, FailureDetailsTest, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

// "Open log folder" through the desktop: the portal is handed the log file itself; without a
// portal xdg-open gets the folder as one argument; without either the details say why.
TEST(FailureDetailsFolder, ThroughThePortalElseXdgOpenElseTheReason) {
    testing::TempFolder folder;
    const std::string logFile = folder.Write("tarn-update.log", "a line\n");
    const std::string tools = folder.File("bin");
    std::filesystem::create_directory(tools);
    const std::string opened = folder.File("xdg-open-args");
    const std::string stub =
        folder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + opened +
                                         ".part && mv " + opened + ".part " + opened + "\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    const std::string noTools = folder.File("empty");
    std::filesystem::create_directory(noTools);
    const std::string noBus = "unix:path=" + folder.File("no-bus-here");

    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::DbusMock> portal;
    const std::string python = testing::DbusMockPython();
    if (!python.empty() && std::system("command -v dbus-daemon >/dev/null 2>&1") == 0) {
        bus = std::make_unique<testing::PrivateBus>(folder.Path());
        portal = std::make_unique<testing::DbusMock>(python, bus->Address(), TARN_OPEN_URI_MOCK,
                                                     "org.freedesktop.portal.Desktop",
                                                     folder.File("portal.log"));
    }

    struct Case {
        const char* name;
        bool portal;   // the session bus holds a portal
        bool xdgOpen;  // xdg-open is on the PATH
        const char* status;
    };
    const Case cases[] = {
        {"portal", true, true, "The log folder was opened."},
        {"xdg-open", false, true, "The log folder was opened."},
        {"neither", false, false,
         "The folder could not be opened: the session bus cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.portal && !(portal && portal->Ready())) {
            std::cout << "[  SKIPPED ] the portal case: no private bus with python3-dbusmock\n";
            continue;
        }
        std::filesystem::remove(opened);
        ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", c.portal ? bus->Address() : noBus);
        // The stub comes first, before any xdg-open the machine has.
        ScopedEnv path("PATH", c.xdgOpen ? tools + ":/usr/bin:/bin" : noTools);
        FailureDetails details(nullptr, AlertDetails{{"a reason"}, logFile, folder.Path()}, 104,
                               QRect(100, 100, 362, 248), false);
        details.show();
        QTest::mouseClick(details.openFolder, Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([&] { return details.openFolder->isEnabled(); }));
        EXPECT_EQ(details.status->text().toStdString().rfind(c.status, 0), 0u)
            << details.status->text().toStdString();
        if (c.xdgOpen && !c.portal) {
            EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(opened); }));
            EXPECT_EQ(testing::ReadFile(opened), folder.Path() + "\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(opened));
        }
    }
}

// The desktop may take its time to show a folder: the view goes on answering meanwhile, says
// that the folder is on its way, and takes no second press until the first is answered.
TEST(FailureDetailsFolder, ASlowPortalLeavesTheViewResponsive) {
    const std::string python = testing::DbusMockPython();
    if (python.empty() || std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private bus with python3-dbusmock";
    testing::TempFolder folder;
    const std::string logFile = folder.Write("tarn-update.log", "a line\n");
    testing::PrivateBus bus(folder.Path());
    testing::DbusMock portal(python, bus.Address(), TARN_OPEN_URI_MOCK,
                             "org.freedesktop.portal.Desktop", folder.File("portal.log"),
                             "{\"delay\": 2}");
    ASSERT_TRUE(portal.Ready());
    ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    FailureDetails details(nullptr, AlertDetails{{"a reason"}, logFile, folder.Path()}, 104,
                           QRect(100, 100, 362, 248), false);
    details.show();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(details.openFolder, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 500) << "the click waited for the portal";
    EXPECT_EQ(details.status->text(), QStringLiteral("Opening the folder…"));
    EXPECT_FALSE(details.openFolder->isEnabled());
    QTest::mouseClick(details.copy, Qt::LeftButton);
    EXPECT_EQ(details.status->text(), QStringLiteral("The details were copied."));
    EXPECT_TRUE(PumpUntil([&] { return details.openFolder->isEnabled(); }, 10000));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(details.status->text(), QStringLiteral("The log folder was opened."));
}

// Once a failure ended the run, a window says where its report and its log are.
TEST(RunEnd, NamesTheReportAndTheLogAndOpensTheirFolder) {
    struct Case {
        const char* name;
        RunEndFacts facts;
        const char* text;
        const char* folderOf;  // the file whose folder the button opens; "" for no button
        const char* folderLabel;
    };
    const Case cases[] = {
        {"written",
         {104, {true, "/s/tarn-update/r.json", ""}, "/s/tarn-update/tarn-update.log"},
         "The update did not finish: error code 104.\n\nReport: /s/tarn-update/r.json\n"
         "Log: /s/tarn-update/tarn-update.log",
         "/s/tarn-update/r.json",
         "Open report folder"},
        {"not written",
         {202,
          {false, "/s/tarn-update/r.json", "cannot write it: No space left on device"},
          "/s/tarn-update/tarn-update.log"},
         "The update did not finish: error code 202.\n\nReport: could not be written to "
         "/s/tarn-update/r.json: cannot write it: No space left on device\n"
         "Log: /s/tarn-update/tarn-update.log",
         "/s/tarn-update/tarn-update.log",
         "Open log folder"},
        {"neither",
         {301, {false, "/s/r.json", "the state folder is not safe"}, ""},
         "The update did not finish: error code 301.\n\nReport: could not be written to "
         "/s/r.json: the state folder is not safe\nLog: not kept (no log file could be opened)",
         "",
         "Open log folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DetailsContent content = RunEndContent(c.facts);
        EXPECT_EQ(content.title.toStdString(), "Update report");
        EXPECT_EQ(content.text.toStdString(), c.text);
        EXPECT_EQ(content.folderOf, c.folderOf);
        EXPECT_EQ(content.folderLabel.toStdString(), c.folderLabel);
        FailureDetails view(nullptr, content, QRect(100, 100, 1026, 562), false);
        view.setAttribute(Qt::WA_DeleteOnClose, false);
        view.show();
        EXPECT_EQ(view.windowTitle(), QStringLiteral("Update report"));
        EXPECT_EQ(view.text->toPlainText().toStdString(), c.text);
        EXPECT_EQ(view.openFolder->isVisible(), *c.folderOf != '\0');
        EXPECT_TRUE(view.close->hasFocus() || !QGuiApplication::focusWindow());
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_FALSE(view.isVisible()) << "Escape closes it";
    }
}

}  // namespace
}  // namespace tarn
