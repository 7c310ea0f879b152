/*
 * Checks what the wizard's pages show without opening a window: page numbers are turned into
 * WizardPage values and the returned texts, flags and buttons compared with tables. PageContentFor
 * builds a whole page from the page and a bit mask, and an optional third argument changes a text.
 * The smaller functions give the pieces around it: the trace tag, the step strip position, the
 * percent text and its cap, and the titles. Wording is compared exactly, spacing included.
 */
#include "wizard/page_content.h"
#include "tests/support/wizard_page_print.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// The leading spaces are part of the tags: two for page 0, one for the others. Numbers that are no
// page, such as 16 and -1, give an empty tag instead of failing.
TEST(PageTags, EveryPage) {
    const std::pair<int, const char*> cases[] = {
        {0, "  ->Page_guide_0"},
        {1, " ->Page_guide_1"},
        {2, " ->Page_guide_2"},
        {3, " ->Page_guide_3"},
        {4, " ->Page_guide_4"},
        {5, " ->Page_guide_5"},
        {6, " ->Page_guide_6"},
        {7, " ->Page_read_json"},
        {8, " ->Page_version_compare"},
        {9, " ->Page_download"},
        {10, " ->Page_wifi_upgrade"},
        {11, " ->Page_wifi_reboot"},
        {12, " ->Page_master_upgrade"},
        {13, " ->Page_left_upgrade"},
        {14, " ->Page_upgrade_complete"},
        {15, " ->Page_upgrade_over"},
        {20, " ->Page_IPSearch"},
        {16, ""},
        {-1, ""},
    };
    for (const auto& [page, tag] : cases) EXPECT_EQ(PageTag(PageNumbered(page)), tag) << page;
}

TEST(StepStrip, IndexByPage) {
    // Indexed by page number, so several pages share a step: pages 9 to 14 all stand at index 4,
    // and only page 15 reaches 5.
    const int expected[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 5};
    for (int page = 0; page <= 15; ++page)
        EXPECT_EQ(StepStripIndex(PageNumbered(page)), expected[page]) << page;
    EXPECT_EQ(StepStripIndex(WizardPage::IpSearch), 0);
    // Ties the index to the strip's text: index 4 is found at character 4 * 4 = 16, where the
    // digit 5 stands, so the steps are four characters apart.
    EXPECT_EQ(std::string(kStepStripText).substr(4 * 4, 1), "5");
}

// Per mille becomes whole percent by dropping the remainder, so 455 gives 45%. The cap then limits
// the result: 1300 is 130, shown as 100% under a cap of 100. A cap leaves smaller values alone, as
// 500 under 99 stays 50%.
TEST(PercentText, WholePercentWithCaps) {
    struct Case {
        int perMille;
        std::optional<int> cap;
        const char* text;
    };
    const Case cases[] = {
        {0, std::nullopt, "0%"}, {455, std::nullopt, "45%"}, {1000, std::nullopt, "100%"},
        {1300, 100, "100%"},     {995, 99, "99%"},           {1000, 99, "99%"},
        {500, 99, "50%"},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentText(c.perMille, c.cap), c.text) << c.perMille;

    // Download above 1000 per mille, slave at 995 and 1000, master at 1000.
    EXPECT_EQ(PercentText(1400, PercentCapOfPage(WizardPage::Download)), "100%");
    EXPECT_EQ(PercentText(995, PercentCapOfPage(WizardPage::LeftUpgrade)), "99%");
    // The slave's page stops at 99% even when its progress is complete; the master's page below
    // may show 100%.
    EXPECT_EQ(PercentText(1000, PercentCapOfPage(WizardPage::LeftUpgrade)), "99%");
    EXPECT_EQ(PercentText(1000, PercentCapOfPage(WizardPage::MasterUpgrade)), "100%");
    EXPECT_EQ(PercentText(1200, PercentCapOfPage(WizardPage::WifiUpgrade)), "100%");
}

TEST(PageTexts, SpeakerTitleSweepCounterAndNamesColumn) {
    EXPECT_EQ(SpeakerTitle("Kitchen"), "Updating \"Kitchen\" ");
    // An empty name keeps its quotes, and in the names column it keeps its line, so the MCU, DSP
    // and Wi-Fi rows stay where they are.
    EXPECT_EQ(SpeakerTitle(""), "Updating \"\" ");
    EXPECT_EQ(VersionNamesColumn("Kitchen"), "Kitchen\nMCU\nDSP\nWi-Fi");
    EXPECT_EQ(VersionNamesColumn(""), "\nMCU\nDSP\nWi-Fi");
    EXPECT_EQ(SweepCounterText(128), "Scanning IP: 128 of 256");
}

TEST(PageContent, HeadingsAndButtonsByPage) {
    struct Case {
        int page;
        // Page 8 shows that the mask decides the content: 0x01 offers the Update button, 0x20 says
        // the speaker is up to date and moves "Update another speaker" from the next button to the
        // back button.
        int mask;
        const char* heading;
        const char* next;  // nullptr: hidden
        const char* back;
        bool update, close, link;
    };
    const Case cases[] = {
        {0, 0, "", "Next", nullptr, false, true, false},
        {1, 0, "Connect slave and master speakers", "Next", "Back", false, true, false},
        {2, 0, "Connect USB cable from speaker to PC", "Next", "Back", false, true, false},
        {3, 0, "Power on speaker", "Next", "Back", false, true, false},
        {4, 0, "1. Switch to Wi-Fi source\n2. Make sure Wi-Fi indicator is solid white", "Next",
         "Back", false, true, false},
        {5, 0, "Make sure you are connected to the Internet", "Next", "Back", false, true, false},
        {6, 0, "Searching speaker...", nullptr, "Back", false, true, false},
        {7, 0, "Checking firmware...", nullptr, nullptr, false, true, false},
        {8, 0x01, "New updates found", "Update another speaker", nullptr, true, true, true},
        {8, 0x20, "Already up to date", "Finish", "Update another speaker", false, true, true},
        {9, 0x1F, "", nullptr, nullptr, false, false, false},
        {14, 0x1F, "", nullptr, nullptr, false, false, false},
        {15, 0x03, "Update completed!", "Finish", "Update another speaker", false, true, false},
        {20, 0x04, "Attempting to recover speakers", nullptr, nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        PageContent p = PageContentFor(PageNumbered(c.page), c.mask);
        EXPECT_EQ(p.heading, c.heading);
        // A hidden button is compared by its visibility alone; whatever label it carries does not
        // matter.
        EXPECT_EQ(p.next.visible ? p.next.label : "<hidden>", c.next ? c.next : "<hidden>");
        EXPECT_EQ(p.back.visible ? p.back.label : "<hidden>", c.back ? c.back : "<hidden>");
        EXPECT_EQ(p.update.visible, c.update);
        // The label is looked at only where the button is expected to be visible.
        if (c.update) {
            EXPECT_EQ(p.update.label, "Update");
        }
        EXPECT_EQ(p.close.visible, c.close);
        EXPECT_EQ(p.link.visible, c.link);
    }
}

TEST(PageContent, WhatEachPageShows) {
    PageContent first = PageContentFor(WizardPage::Guide0, 0);
    EXPECT_TRUE(first.languagePicker && first.saveAsDefault && !first.stepStrip);
    EXPECT_EQ(first.guidePicture, 0);

    PageContent search = PageContentFor(WizardPage::Guide6, 0);
    EXPECT_TRUE(search.busyAnimation);
    // Fatal, because texts[0] below would read past the end of an empty vector.
    ASSERT_EQ(search.texts.size(), 1u);
    EXPECT_EQ(search.texts[0],
              "1. Make sure computer and speaker are in the same network\n2. Turn on  network "
              "discovery and file sharing for all networks");

    // The update pages share the status list and the closing notice, whatever stands before it in
    // the texts. The progress bar is gone on page 14, when the upgrade is complete.
    for (int page = 9; page <= 14; ++page) {
        PageContent update = PageContentFor(PageNumbered(page), 0x1F);
        EXPECT_TRUE(update.statusList);
        EXPECT_EQ(update.progressBar, page != 14);
        EXPECT_EQ(update.texts.back(),
                  "Do not disconnect your speaker during update! \nThe update process may take up "
                  "to 30 minutes\nPop noises may occur during update");
    }

    // The third argument selects another wording with different spacing; leaving it out gives the
    // text checked next.
    EXPECT_EQ(PageContentFor(WizardPage::Download, 1, true).texts.front(),
              "During this process,the top panel will alternate between              and   ");
    EXPECT_EQ(PageContentFor(WizardPage::Download, 1).texts.front(),
              "During this process, the top panel will alternate between          and   ");

    PageContent sweep = PageContentFor(WizardPage::IpSearch, 0);
    // The address sweep has a bar but no percent text, as its progress is told by the counter
    // line, and it stands outside the numbered steps.
    EXPECT_TRUE(sweep.progressBar);
    EXPECT_FALSE(sweep.percentText);
    EXPECT_FALSE(sweep.stepStrip);
    EXPECT_EQ(sweep.texts.front(), "Scanning IP: 0 of 255");
    EXPECT_EQ(sweep.texts.back(),
              "Do not disconnect your speaker during update!\nThis process may take up to 5 "
              "minutes");

    // Both pages show the version table, but the region can be picked only before the update, not
    // on the closing page.
    EXPECT_TRUE(PageContentFor(WizardPage::VersionCompare, 1).versionTable &&
                PageContentFor(WizardPage::VersionCompare, 1).regionPicker);
    EXPECT_TRUE(PageContentFor(WizardPage::UpgradeOver, 1).versionTable &&
                !PageContentFor(WizardPage::UpgradeOver, 1).regionPicker);
}

}  // namespace
}  // namespace tarn
