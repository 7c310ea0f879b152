#include "ui/version_table_reading.h"

#include <sstream>

namespace tarn {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The blanks some lines end with only move them on screen.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// Labels lines 0 to 5 come in pairs, one pair per item (MCU, DSP, Wi-Fi: names lines 1 to 3);
// the speaker columns hold a heading and then the MCU and DSP pairs only.
constexpr int kItemLines = 6;
constexpr int kSpeakerLines = 4;

}  // namespace

VersionTableReading ReadVersionTable(const std::array<std::string, 4>& columns) {
    std::array<std::vector<std::string>, 4> lines;
    for (std::size_t c = 0; c < columns.size(); ++c) lines[c] = Lines(columns[c]);
    auto cell = [&](int column, int line) {
        const auto& source = lines[static_cast<std::size_t>(column)];
        if (line < 0 || line >= static_cast<int>(source.size())) return TableCell{};
        return TableCell{column, line, Trimmed(source[static_cast<std::size_t>(line)])};
    };

    VersionTableReading table;
    table.headers = {cell(0, 0), TableCell{}, cell(2, 0), cell(3, 0)};
    const int labels = static_cast<int>(lines[1].size());
    for (int line = 0; line < labels && line < kItemLines; ++line) {
        const bool speaker = line < kSpeakerLines;
        table.rows.push_back({cell(0, 1 + line / 2), cell(1, line),
                              speaker ? cell(2, line + 1) : TableCell{},
                              speaker ? cell(3, line + 1) : TableCell{}});
    }
    if (labels > kItemLines)
        table.rows.push_back({cell(1, kItemLines), cell(1, kItemLines + 1), TableCell{}, {}});
    return table;
}

}  // namespace tarn
