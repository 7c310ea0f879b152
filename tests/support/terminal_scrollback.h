#pragma once

#include <string>
#include <vector>

namespace tarn::testing {

// The lines a terminal keeps after showing `text`, as a person scrolling back reads them: a
// carriage return writes the line over from its start; trailing blanks are dropped.
inline std::vector<std::string> Scrollback(const std::string& text) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    for (std::string& line : lines)
        while (!line.empty() && line.back() == ' ') line.pop_back();
    return lines;
}

// A progress bar's line: "  [###---] 30%", or with the sweep counter before the bar.
inline bool IsBarLine(const std::string& line) {
    return line.find("  [#") != std::string::npos || line.find("  [-") != std::string::npos;
}

}  // namespace tarn::testing
