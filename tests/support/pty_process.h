#pragma once

// A program run on a pseudo-terminal, as a user at a terminal runs it: what it prints is read
// from the terminal's master side, keys (and Ctrl-C) are typed into it.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarn::testing {

class PtyProcess {
  public:
    // `env` holds "NAME=value" entries; nothing else of this process's environment is passed.
    // With `keysThroughPipe` standard input is a pipe instead (a terminal hands out one line per
    // read, a pipe all that is there); Ctrl-C still goes through the terminal.
    PtyProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
               bool keysThroughPipe = false) {
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args, e = env;
        for (auto& word : a) argv.push_back(word.data());
        argv.push_back(nullptr);
        for (auto& entry : e) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int keys[2] = {-1, -1};
        if (keysThroughPipe && pipe(keys) != 0) return;
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (keysThroughPipe) {
                dup2(keys[0], STDIN_FILENO);
                close(keys[0]);
                close(keys[1]);
            }
            // Lines as written ("\n" stays "\n") and no echo of the keys, so the output is the
            // program's own; Ctrl-C still raises SIGINT.
            termios mode{};
            tcgetattr(STDIN_FILENO, &mode);
            mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &mode);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (keysThroughPipe) {
            close(keys[0]);
            keysFd_ = keys[1];
        }
    }

    ~PtyProcess() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (keysFd_ >= 0) close(keysFd_);
        if (master_ >= 0) close(master_);
    }

    bool Started() const { return pid_ > 0; }

    // Reads until `text` shows after position `from` of the output; false after `limit`.
    bool WaitFor(const std::string& text, std::size_t from = 0,
                 std::chrono::seconds limit = std::chrono::seconds(90)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output_.find(text, from) == std::string::npos) {
            if (eof_ || std::chrono::steady_clock::now() > deadline) return false;
            ReadSome(200);
        }
        return true;
    }

    // Keys go to standard input; Ctrl-C ("\x03") always to the terminal.
    void Type(const std::string& bytes) {
        const int to = keysFd_ >= 0 && bytes != "\x03" ? keysFd_ : master_;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(to, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // A signal to the program, as the terminal or a process manager sends it.
    void Signal(int signal) {
        if (pid_ > 0 && status_ < 0) kill(pid_, signal);
    }

    // Reads to the end and returns the exit status (-1 when it did not exit within `limit`).
    int Finish(std::chrono::seconds limit = std::chrono::seconds(90)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!eof_ && std::chrono::steady_clock::now() < deadline) ReadSome(200);
        if (!eof_) return -1;
        int raw = 0;
        waitpid(pid_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }

    const std::string& Output() const { return output_; }

  private:
    // False when nothing came within `waitMs`.
    bool ReadSome(int waitMs) {
        pollfd in{master_, POLLIN, 0};
        if (poll(&in, 1, waitMs) <= 0) return false;
        char chunk[4096];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) {  // EIO once the program and its children closed the terminal
            eof_ = true;
            return false;
        }
        output_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int keysFd_ = -1;
    int status_ = -1;
    bool eof_ = false;
    std::string output_;
};

}  // namespace tarn::testing
