// Start-up of the wizard window beside a minimal Qt Widgets program, measured in the same run:
// the time from process start to the first painted frame (page 0 for the window) and the
// resident memory at that moment. Each figure is the median of several starts of a child
// process; the platform is offscreen unless QT_QPA_PLATFORM says otherwise.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/bench_args.h"
#include "ui/preview/preview_subsystems.h"
#include "ui/resources.h"
#include "ui/window_wiring.h"

// The executable plays both parts. Started plainly, it spawns itself with --child and a kind, and
// that child shows one window and prints a single line once it has painted. The parent reads the
// line from a pipe: its arrival stops the clock and its number is the memory figure. Window and
// minimal starts take turns in each round, so a drift in the machine's load weighs on both
// columns.
extern char** environ;

namespace {

// The six characters of the prefix are skipped, and strtol passes over the blanks and stops at the
// unit. Without a VmRSS line the result is -1.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Reports once the first paint of `watched` has finished, then quits.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(std::function<bool()> ready = [] { return true; })
        : ready_(std::move(ready)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // The condition is asked again at each paint until it first holds; seen_ then keeps later
        // paints from printing a second line.
        if (event->type() == QEvent::Paint && !seen_ && ready_()) {
            seen_ = true;
            // An event filter runs before the widget handles the event, so the report waits for
            // the event loop's next turn, when the drawing is done.
            QTimer::singleShot(0, [] {
                std::printf("painted %ld\n", ResidentKb());
                // Standard output is a pipe here and so fully buffered; without the flush the line
                // would leave only at exit and the time would include the shutdown.
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // The paint must still reach the widget; true would swallow it.
        return false;
    }

  private:
    std::function<bool()> ready_;
    bool seen_ = false;
};

int RunChild(const std::string& kind, int argc, char** argv) {
    QApplication app(argc, argv);
    if (kind == "minimal") {
        FirstPaint watcher;
        QLabel label(QStringLiteral("Hello"));
        label.resize(1024, 560);
        label.installEventFilter(&watcher);
        label.show();
        return QApplication::exec();
    }
    tarn::RegisterBundledFont();
    tarn::Config config;
    tarn::PreviewSubsystems subsystems;
    tarn::WindowWiring session(config, subsystems, tarn::Clock::Real(), {}, 0);
    // Declared after the session its condition refers to, so it is destroyed first.
    FirstPaint watcher(
        [&session] { return session.window.shownPage() == tarn::WizardPage::Guide0; });
    // Installed before Open, so that the first paint cannot slip by unseen.
    session.window.client()->installEventFilter(&watcher);
    session.Open();
    return QApplication::exec();
}

struct Start {
    double ms;
    long rssKb;
};

Start MeasureChild(const char* self, const char* kind) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* args[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(kind),
                    nullptr};
    // Taken before the spawn, so creating and loading the process counts as start-up.
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, a child that died without printing would leave the read
    // below waiting forever.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return {-1, -1};
    }
    std::string output;
    char buffer[256];
    ssize_t n;
    // A read may deliver part of the line, so pieces are joined until the newline, the end of the
    // pipe or an error.
    while (output.find('\n') == std::string::npos &&
           (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    const auto painted = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    int status = 0;
    // Waiting here keeps this child's shutdown from overlapping the next start.
    waitpid(pid, &status, 0);
    // The child's one line: "painted <resident KiB>".
    const std::string_view line = std::string_view(output).substr(0, output.find('\n'));
    constexpr std::string_view kPrefix = "painted ";
    long rss = -1;
    if (line.substr(0, kPrefix.size()) == kPrefix)
        rss = tarn::bench::ParseNumber<long>(line.substr(kPrefix.size())).value_or(-1);
    return {std::chrono::duration<double, std::milli>(painted - started).count(), rss};
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the middle two: four values give index 2, the third
    // smallest. The list must not be empty.
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2], argc, argv);
    // Set before the first spawn, because the children inherit it.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No argument gives 5 runs; zero, a negative number or text that does not parse gives 1.
    const int runs =
        argc >= 2 ? std::max(1, tarn::bench::ParseNumber<int>(argv[1]).value_or(1)) : 5;
    std::vector<double> windowMs, minimalMs;
    std::vector<long> windowKb, minimalKb;
    for (int i = 0; i < runs; ++i) {
        const Start w = MeasureChild(argv[0], "window");
        const Start m = MeasureChild(argv[0], "minimal");
        windowMs.push_back(w.ms);
        windowKb.push_back(w.rssKb);
        minimalMs.push_back(m.ms);
        minimalKb.push_back(m.rssKb);
    }
    std::printf("window start-up, median of %d starts (%s platform)\n", runs,
                std::getenv("QT_QPA_PLATFORM"));
    std::printf("%-34s %12s %12s\n", "", "wizard", "minimal Qt");
    std::printf("%-34s %12.1f %12.1f\n", "first painted frame (ms)", Median(windowMs),
                Median(minimalMs));
    std::printf("%-34s %12ld %12ld\n", "resident memory after start (KiB)", Median(windowKb),
                Median(minimalKb));
    std::printf("%-34s %12.1f\n", "wizard minus minimal (ms)",
                Median(windowMs) - Median(minimalMs));
    std::printf("%-34s %12ld\n", "wizard minus minimal (KiB)",
                Median(windowKb) - Median(minimalKb));
    return 0;
}
