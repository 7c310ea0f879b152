#pragma once

#include <string>
#include <vector>

namespace tarn {

// Runs a program (found on PATH) with an argument vector, never through a shell, and returns
// everything it wrote to standard output and standard error. Empty when it cannot be started.
// Blocks until the program has ended and has been reaped.
std::string RunConsoleCommand(const std::vector<std::string>& argv);

// Starts a program and does not wait for it (fire and forget); its output is discarded.
// The child is reaped in the background. Returns false when it could not be started.
bool StartDetachedCommand(const std::vector<std::string>& argv);

// Waits until every detached child has been reaped (for tests and shutdown).
void WaitForDetachedCommands();

}  // namespace tarn
