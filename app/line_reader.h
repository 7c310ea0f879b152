#pragma once

#include <initializer_list>
#include <string>

namespace tarn {

// Lines from a file descriptor, read with read(2) into a buffer of its own. Polling the
// descriptor and then reading through a buffered stream loses track of lines that arrived
// together; here a line already buffered is handed out before the descriptor is asked again.
class LineReader {
  public:
    enum class Result { Line, Nothing, End };

    explicit LineReader(int fd) : fd_(fd) {}

    // A line (without its end) when one is buffered or arrives within `waitMs` (< 0: wait as
    // long as it takes). At the end of the input an unfinished last line still counts as one;
    // End comes after it. A descriptor of `wakeOn` that becomes readable ends the wait with
    // Nothing, drained: the caller has something else to look at.
    Result Read(int waitMs, std::string& line, std::initializer_list<int> wakeOn = {});

    bool Ended() const { return ended_ && buffer_.empty(); }

  private:
    bool TakeLine(std::string& line);

    int fd_;
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace tarn
