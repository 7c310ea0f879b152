#pragma once

#include <ostream>
#include <string>

namespace tarn {

// The progress of `flash`: the image going to the master, then the slave being programmed. On a
// terminal one line is redrawn in place per stage; elsewhere (a pipe, a log) a line is printed per
// 10 %, so no carriage-return frames end up in a file.
class FlashProgress {
  public:
    FlashProgress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

    void Show(int perMille, bool slave);
    // Ends the line drawn last on a terminal.
    void End();

  private:
    void Draw(const char* stage, int perMille);

    std::ostream& out_;
    const bool terminal_;
    bool onSlave_ = false;
    bool lineOpen_ = false;
    std::string drawn_;  // the frame drawn last
    int printedDecile_ = -1;
};

}  // namespace tarn
