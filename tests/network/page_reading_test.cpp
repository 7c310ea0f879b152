/*
 * Checks the text rules by which the updater reads a module's replies and builds its upload, on
 * literal strings and small temporary files, with no server involved. Status pages come from one
 * builder that places the name element at a chosen index, and the name, version and boundary tests
 * cut their values out of such pages. Percent replies, version texts and names run through tables
 * of cases, so a new edge case is a new row. The remaining tests pin the upload's exact bytes and
 * the clamped cutting of text.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/device_percent.h"
#include "network/page_reading.h"
#include "network/text_rules.h"
#include "network/upload_body.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

// A status page whose name element stands at `position`.
std::u16string StatusPage(int position, const std::u16string& name,
                          const std::u16string& version = u"p6.1230000002000000000") {
    // The padding is exactly `position` spaces, so the element's `id=` begins at that index.
    return std::u16string(static_cast<std::size_t>(position), u' ') + u"id=\"DMPName\" value=\"" +
           name + u"\" maxlength=\"32\"> <div id =\"fwUpdateBox\">" + version + u"</div>";
}

// The limit is strict: index 170 is refused and 171 accepted.
TEST(PageReading, NameElementMustStandPast170) {
    EXPECT_FALSE(HasNameElementPast170(StatusPage(170, u"A")));
    EXPECT_TRUE(HasNameElementPast170(StatusPage(171, u"A")));
    EXPECT_FALSE(HasNameElementPast170(u"no element"));
}

TEST(PageReading, CutsTheName) {
    struct Case {
        std::u16string page, name;
    };
    // The second name has 31 characters and loses its last one, so 30 is the longest name kept.
    // The emoji must survive as a whole surrogate pair.
    const Case cases[] = {
        {StatusPage(300, u"Living Room"), u"Living Room"},
        {StatusPage(300, u"abcdefghijklmnopqrstuvwxyz01234"), u"abcdefghijklmnopqrstuvwxyz0123"},
        {StatusPage(300, u""), u""},
        {StatusPage(300, u"K\u00fcche \U0001F50A"), u"K\u00fcche \U0001F50A"},
        {u"id=\"DMPName\" value=\"Nameless\">", u""},  // no maxlength
    };
    for (const Case& c : cases) EXPECT_EQ(CutSpeakerName(c.page), c.name);
}

TEST(PageReading, CutsAndReadsTheVersion) {
    // The cut is 23 characters long whatever it holds: this version has 22, so the `<` of the
    // closing tag comes along.
    EXPECT_EQ(CutVersionText(StatusPage(300, u"A")), u"p6.1230000002000000000<");
    EXPECT_EQ(CutVersionText(u"p6.12300000010000000009999"), u"p6.12300000010000000009");
    EXPECT_EQ(CutVersionText(u"<div id =\"fwUpdateBox\">none</div>"), u"id =\"fwUpdateBox\">none<");

    struct Case {
        std::u16string text;
        std::array<std::uint8_t, 4> version;
    };
    // The digits stand at indices 3, 4, 5 and 12, each less the code of '0': 'a' gives 97 - 48 =
    // 49 and 'A' gives 65 - 48 = 17. A text needs 15 characters to be read.
    const Case cases[] = {
        {u"p6.1230000002000000000", {1, 2, 3, 2}},
        {std::u16string(kBootLoaderVersionText), {0, 0, 0, 0}},
        {u"p6.12300000020", {0, 0, 0, 1}},  // 14 characters: too short
        {u"p6.123000000200", {1, 2, 3, 2}},
        {u"p6.abc000000A00", {49, 50, 51, 17}},  // no range test
    };
    for (const Case& c : cases) EXPECT_EQ(ReadWifiVersion(c.text), c.version);
}

TEST(DevicePercent, ReadsTheWindowBeforeTheEndMarker) {
    struct Case {
        std::u16string reply;
        int before;
        bool value;
        int after;
    };
    // Percent becomes per mille, so 45 gives 450. A true result means the window was found, not
    // that a number was read: "-5" returns true and leaves 300 as it was.
    const Case cases[] = {
        {u"qwhgpstgriz1 ghwq7qwhgpstgrizEndRes", 0, true, 70},
        {u"qwhgpstgriz1 ghwq45qwhgpstgrizEndRes", 0, true, 450},
        {u"qwhgpstgriz1 ghwq100qwhgpstgrizEndRes", 450, true, 1000},
        {u"qwhgpstgriz1 ghwqqwhgpstgrizEndRes", 300, true, 300},           // no digits
        {u"qwhgpstgriz1ghwq1000qwhgpstgrizEndRes", 300, true, 300},        // four digits
        {u"qwhgpstgriz1 ghwq4Xqwhgpstgriz EndRes", 300, false, 300},       // no end marker
        {u"ghwq45 and some more textqwhgpstgrizEndRes", 300, false, 300},  // ghwq too early
        {u"qwhgpstgriz1 ghwq4Xqwhgpstgriz", 300, false, 300},
        {u"qwhgpstgriz1 ghwq-5qwhgpstgrizEndRes", 300, true, 300},    // not digits
        {u"qwhgpstgriz1 ghwq9X%qwhgpstgrizEndRes", 300, true, 1000},  // any three characters
        {u"ghwq8qwhgpstgrizEndRes", 30, true, 30},  // window from the start: "8qwhgp"
        {u"qwhgpstgrizEndRes", 120, false, 120},
        {u"", 120, false, 120},
    };
    for (const Case& c : cases) {
        // Starts from the earlier progress, because an unreadable reply must leave it unchanged.
        int perMille = c.before;
        EXPECT_EQ(ReadDevicePercent(c.reply, perMille), c.value)
            << std::string(c.reply.begin(), c.reply.end());
        EXPECT_EQ(perMille, c.after) << std::string(c.reply.begin(), c.reply.end());
    }
}

TEST(UploadBody, HeadFileAndTail) {
    EXPECT_EQ(kUploadHead.size(), 166u);
    EXPECT_EQ(kUploadTail.size(), 147u);
    EXPECT_EQ(BuildUploadBody("").size(), 313u);
    // The explicit length keeps the leading zero byte, which would otherwise end the literal at
    // once.
    const std::string file("\x00\x01image\xff", 8);
    const std::string body = BuildUploadBody(file);
    EXPECT_EQ(body, std::string(kUploadHead) + file + std::string(kUploadTail));
    EXPECT_EQ(body.substr(0, 42), "------WebKitFormBoundaryW7RxghkE7zJUQmaR\r\n");
    // The closing boundary ends the body, with no line break after it.
    EXPECT_EQ(body.substr(body.size() - 42), "------WebKitFormBoundaryW7RxghkE7zJUQmaR--");
}

TEST(UploadBody, ReadsWholeFilesAndRefusesTheRest) {
    testing::TempFolder folder;
    EXPECT_EQ(ReadWholeFile(folder.Write("fw.bin", std::string("a\0b", 3))),
              std::string("a\0b", 3));
    // An empty file yields an empty text, distinct from the missing result of an unreadable path.
    EXPECT_EQ(ReadWholeFile(folder.Write("empty.bin", "")), std::string());
    EXPECT_FALSE(ReadWholeFile(folder.File("missing.bin")));
    EXPECT_FALSE(ReadWholeFile(folder.Path()));  // a folder
    EXPECT_FALSE(ReadWholeFile(""));
}

TEST(TextRules, CuttingIsClampedToTheText) {
    const std::string text = "abcdef";
    // A negative start moves to 0 without shortening the count, so two characters still come back.
    EXPECT_EQ(Mid(text, -3, 2), "ab");
    EXPECT_EQ(Mid(text, 4, 10), "ef");
    EXPECT_EQ(Mid(text, 2, -1), "");
    EXPECT_EQ(Mid(text, 9, 2), "");
    EXPECT_EQ(Tail(text, 4), "ef");
    EXPECT_EQ(Tail(text, -1), "abcdef");
    EXPECT_EQ(Find(text, "zz"), -1);
    EXPECT_EQ(Find(std::u16string(u"\U0001F50Ax"), u"x"), 2);  // UTF-16 units
}

}  // namespace
}  // namespace tarn
