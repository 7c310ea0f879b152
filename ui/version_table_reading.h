#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarn {

// One cell of the version table as a screen reader reads it: the column control and line it
// shows on screen (-1 for a cell with nothing in it) and its text.
struct TableCell {
    int column = -1;  // 0 names, 1 labels, 2 master, 3 slave
    int line = -1;
    std::string text;
};

// The table is drawn as four separate columns whose lines do not line up one to one; this puts
// them back into rows: item, version kind, master, slave. The column headers are the speaker's
// name and the two speaker headings; the last row pairs "Country or region:" with the region
// line where one is shown.
struct VersionTableReading {
    std::array<TableCell, 4> headers;
    std::vector<std::array<TableCell, 4>> rows;
};

VersionTableReading ReadVersionTable(const std::array<std::string, 4>& columns);

}  // namespace tarn
