/*
 * Draws a two-stage progress bar, redrawing one line on a terminal and printing a line per new
 * decile elsewhere.
 */
#include "app/flash_progress.h"

#include <algorithm>

namespace tarn {
namespace {

constexpr char kMasterStage[] = "Sending to master  ";
constexpr char kSlaveStage[] = "Programming slave  ";

std::string Frame(const char* stage, int perMille) {
    constexpr int kWidth = 30;
    const int clamped = std::clamp(perMille, 0, 1000);
    // Integer division rounds down: 455 gives 13 of 30 cells and 45%, so a full bar appears only
    // at 1000.
    const int filled = clamped * kWidth / 1000;
    return std::string(stage) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " +
           std::to_string(clamped / 10) + "%";
}

}  // namespace

void FlashProgress::Show(int perMille, bool slave) {
    // The switch is one-way: a later call with slave false still draws the slave stage.
    if (slave && !onSlave_) {
        // The master has all of it once the slave is programmed: its stage ends full.
        Draw(kMasterStage, 1000);
        End();
        onSlave_ = true;
        // Otherwise a slave stage opening at 1000 would match the master's decile 10 and print
        // nothing.
        printedDecile_ = -1;
    }
    Draw(onSlave_ ? kSlaveStage : kMasterStage, perMille);
}

void FlashProgress::Draw(const char* stage, int perMille) {
    const std::string frame = Frame(stage, perMille);
    if (terminal_) {
        // After End the same frame is drawn again, on a fresh line.
        if (frame == drawn_ && lineOpen_) return;
        out_ << "\r" << frame << std::flush;
        drawn_ = frame;
        lineOpen_ = true;
        return;
    }
    const int decile = std::clamp(perMille, 0, 1000) / 100;
    if (decile == printedDecile_) return;
    printedDecile_ = decile;
    out_ << frame << "\n" << std::flush;
}

void FlashProgress::End() {
    if (!lineOpen_) return;
    out_ << "\n" << std::flush;
    lineOpen_ = false;
}

}  // namespace tarn
