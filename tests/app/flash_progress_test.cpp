// The progress lines of `flash`: redrawn in place on a terminal, a line per 10 % elsewhere.
#include <gtest/gtest.h>

#include <sstream>

#include "app/flash_progress.h"

namespace tarn {
namespace {

std::string Bar(const char* stage, int filled, const char* percent) {
    return std::string(stage) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(30 - filled), '-') + "] " + percent;
}

// What RunUsbUpdate reports on its way: the master's share, then the slave's, with repeats.
void Feed(FlashProgress& progress) {
    const std::pair<int, bool> steps[] = {{0, false},   {40, false}, {40, false}, {120, false},
                                          {990, false}, {300, true}, {1000, true}};
    for (const auto& [perMille, slave] : steps) progress.Show(perMille, slave);
    progress.End();
}

TEST(FlashProgressLines, ALinePerTenPercentWithoutATerminal) {
    std::ostringstream out;
    FlashProgress progress(out, false);
    Feed(progress);
    // 4 % is still the first tenth; the master's stage ends full before the slave's begins.
    EXPECT_EQ(out.str(), Bar("Sending to master  ", 0, "0%") + "\n" +
                             Bar("Sending to master  ", 3, "12%") + "\n" +
                             Bar("Sending to master  ", 29, "99%") + "\n" +
                             Bar("Sending to master  ", 30, "100%") + "\n" +
                             Bar("Programming slave  ", 9, "30%") + "\n" +
                             Bar("Programming slave  ", 30, "100%") + "\n");
}

TEST(FlashProgressLines, RedrawnInPlaceOnATerminal) {
    std::ostringstream out;
    FlashProgress progress(out, true);
    Feed(progress);
    // A repeated value is not drawn again; each stage's line ends once.
    EXPECT_EQ(out.str(), "\r" + Bar("Sending to master  ", 0, "0%") + "\r" +
                             Bar("Sending to master  ", 1, "4%") + "\r" +
                             Bar("Sending to master  ", 3, "12%") + "\r" +
                             Bar("Sending to master  ", 29, "99%") + "\r" +
                             Bar("Sending to master  ", 30, "100%") + "\n\r" +
                             Bar("Programming slave  ", 9, "30%") + "\r" +
                             Bar("Programming slave  ", 30, "100%") + "\n");
}

}  // namespace
}  // namespace tarn
