#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarn {

// Runs a program (found on PATH) with an argument vector, never through a shell, and returns
// everything it wrote to standard output and standard error. Empty when it cannot be started.
// Blocks until the program has ended and has been reaped.
std::string RunConsoleCommand(const std::vector<std::string>& argv);

// How one program run by RunConsoleCommandsTogether went.
struct ConsoleRun {
    std::string output;    // standard output and error, as far as it came
    int startError = 0;    // the errno of a program that could not be started, else 0
    bool stopped = false;  // it outlived the deadline and was killed
};

// Runs the programs at the same time and calls `done` with each one's index and run as it
// ends, in the order they end, on the calling thread. A program that cannot be started ends at
// once with its reason. Programs still running at `deadline` after the start are killed by
// their process id. Returns when every program has ended and has been reaped.
void RunConsoleCommandsTogether(
    const std::vector<std::vector<std::string>>& argvs, std::chrono::milliseconds deadline,
    const std::function<void(std::size_t index, const ConsoleRun& run)>& done);

// Starts a program and does not wait for it (fire and forget); its output is discarded.
// The child is reaped in the background. Returns false when it could not be started.
bool StartDetachedCommand(const std::vector<std::string>& argv);

// Waits until every detached child has been reaped (for tests and shutdown).
void WaitForDetachedCommands();

}  // namespace tarn
