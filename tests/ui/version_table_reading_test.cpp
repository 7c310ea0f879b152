// The version table's four columns put back into the rows a screen reader reads.
#include "ui/version_table_reading.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using Row = std::vector<std::string>;

// Flattens a reading to its texts, header row first, so that one comparison covers the whole
// table. A cell's column and line are dropped here; CellsKnowTheLineTheyShowOn checks those.
std::vector<Row> Texts(const VersionTableReading& table) {
    std::vector<Row> rows;
    rows.emplace_back();
    for (const TableCell& cell : table.headers) rows.back().push_back(cell.text);
    for (const auto& row : table.rows) {
        rows.emplace_back();
        for (const TableCell& cell : row) rows.back().push_back(cell.text);
    }
    return rows;
}

TEST(VersionTableReading, ColumnsBecomeRows) {
    const std::string names = "Tarn One\nMCU\nDSP\nWi-Fi";
    const std::string master = "MASTER\n1.3.0\n1.2.0\n-\n2.0.1";
    const std::string slave = "SLAVE\n1.3.0\n1.2.1\n-\n2.0.1";
    struct Case {
        const char* what;
        std::string labels;
        std::vector<Row> rows;  // the header row first
    };
    // The labels decide how many rows come out: two label lines in the last case give two rows,
    // though the names and versions go on. The trailing space of "Already up to date " is gone
    // from the expected cell, and "Taiwan only" joins the row of the label before it.
    const Case cases[] = {
        {"updates offered, the picker's label last",
         "New version\nCurrent version\nAlready up to date \nCurrent version\nNew version: 1.1.0\n"
         "Current version: 1.0.2\nCountry or region:",
         {{"Tarn One", "", "MASTER", "SLAVE"},
          {"MCU", "New version", "1.3.0", "1.3.0"},
          {"MCU", "Current version", "1.2.0", "1.2.1"},
          {"DSP", "Already up to date", "-", "-"},
          {"DSP", "Current version", "2.0.1", "2.0.1"},
          {"Wi-Fi", "New version: 1.1.0", "", ""},
          {"Wi-Fi", "Current version: 1.0.2", "", ""},
          {"Country or region:", "", "", ""}}},
        {"done: the region line goes with its label",
         "Current version\nPrevious version\nCurrent version\nPrevious version\nAlready up to "
         "date\nPrevious version: 1.0.2\nCountry or region:\nTaiwan only",
         {{"Tarn One", "", "MASTER", "SLAVE"},
          {"MCU", "Current version", "1.3.0", "1.3.0"},
          {"MCU", "Previous version", "1.2.0", "1.2.1"},
          {"DSP", "Current version", "-", "-"},
          {"DSP", "Previous version", "2.0.1", "2.0.1"},
          {"Wi-Fi", "Already up to date", "", ""},
          {"Wi-Fi", "Previous version: 1.0.2", "", ""},
          {"Country or region:", "Taiwan only", "", ""}}},
        {"short columns leave cells empty",
         "New version\nCurrent version",
         {{"Tarn One", "", "MASTER", "SLAVE"},
          {"MCU", "New version", "1.3.0", "1.3.0"},
          {"MCU", "Current version", "1.2.0", "1.2.1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(ReadVersionTable({names, c.labels, master, slave})), c.rows) << c.what;
}

// Eight label lines make seven rows, because the last two share one. The line is counted within
// the cell's own column, header included.
TEST(VersionTableReading, CellsKnowTheLineTheyShowOn) {
    const VersionTableReading table = ReadVersionTable(
        {"Tarn One\nMCU\nDSP\nWi-Fi", "a\nb\nc\nd\ne\nf\nCountry or region:\nTaiwan only",
         "MASTER\n1\n2\n3\n4", "SLAVE\n1\n2\n3\n4"});
    // Stops the test here on a wrong count, since the fixed indexes below would read past the end.
    ASSERT_EQ(table.rows.size(), 7u);
    const TableCell& dspSlave = table.rows[3][3];
    EXPECT_EQ(dspSlave.column, 3);
    EXPECT_EQ(dspSlave.line, 4);
    const TableCell& wifi = table.rows[5][0];
    EXPECT_EQ(wifi.column, 0);
    EXPECT_EQ(wifi.line, 3);
    const TableCell& region = table.rows[6][1];
    EXPECT_EQ(region.column, 1);
    EXPECT_EQ(region.line, 7);
    EXPECT_EQ(table.rows[5][2].column, -1);  // no speaker versions for Wi-Fi
}

}  // namespace
}  // namespace tarn
