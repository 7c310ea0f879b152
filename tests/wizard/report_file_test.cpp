// Where a report goes and what is left when it cannot: numbered names within one minute, no
// name shared by writers at once, nothing replaced or followed, nothing half written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "wizard/report.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;

std::tm OneMinute() {
    std::tm t{};
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    return t;
}

ReportSnapshot Marked(const std::string& mark) {
    ReportSnapshot s;
    s.pageTrail = mark;
    return s;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Later reports of one minute take "-2", "-3" ... before ".json": none replaces another, and a
// link planted at a name is neither followed nor removed, only passed over.
TEST(ReportFile, ReportsOfOneMinuteTakeNumberedNames) {
    TempFolder folder;
    const std::string settings = folder.File("TarnWirelessTemp");
    const std::string first = settings + " 1- 2- 3- 4.json";
    const std::string victim = folder.Write("victim", "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), first.c_str()), 0);

    std::vector<std::string> paths;
    for (const char* mark : {"one", "two", "three"}) {
        const ReportOutcome outcome = WriteUpdateReport(settings, Marked(mark), OneMinute());
        ASSERT_TRUE(outcome.written) << outcome.error;
        EXPECT_NE(ReadFile(outcome.path).find(std::string("\"PageProgress\" : \"") + mark + "\""),
                  std::string::npos);
        paths.push_back(outcome.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{settings + " 1- 2- 3- 4-2.json",
                                               settings + " 1- 2- 3- 4-3.json",
                                               settings + " 1- 2- 3- 4-4.json"}));
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(first));
    struct stat st {};
    ASSERT_EQ(::stat(paths[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u);
    EXPECT_EQ(st.st_mode & 0444, 0444u) << "readable as before";
    EXPECT_EQ(
        Names(folder.Path()),
        (std::vector<std::string>{
            "TarnWirelessTemp 1- 2- 3- 4-2.json", "TarnWirelessTemp 1- 2- 3- 4-3.json",
            "TarnWirelessTemp 1- 2- 3- 4-4.json", "TarnWirelessTemp 1- 2- 3- 4.json", "victim"}))
        << "no temporary file left";
}

// Writers racing for the names of one minute each get one of their own, whole.
TEST(ReportFile, WritersAtOnceNeverShareAName) {
    TempFolder folder;
    const std::string settings = folder.File("TarnWirelessTemp");
    constexpr int kWriters = 6;
    constexpr int kEach = 5;
    std::vector<std::vector<ReportOutcome>> outcomes(kWriters);
    std::vector<std::thread> writers;
    writers.reserve(kWriters);
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i)
                outcomes[static_cast<std::size_t>(w)].push_back(WriteUpdateReport(
                    settings, Marked(std::to_string(w) + "/" + std::to_string(i)), OneMinute()));
        });
    for (std::thread& writer : writers) writer.join();

    std::set<std::string> paths;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i) {
            const ReportOutcome& o =
                outcomes[static_cast<std::size_t>(w)][static_cast<std::size_t>(i)];
            ASSERT_TRUE(o.written) << o.error;
            paths.insert(o.path);
            const std::string mark = std::to_string(w) + "/" + std::to_string(i);
            EXPECT_NE(ReadFile(o.path).find("\"PageProgress\" : \"" + mark + "\""),
                      std::string::npos)
                << o.path << " holds another writer's report";
        }
    EXPECT_EQ(paths.size(), std::size_t{kWriters * kEach});
    EXPECT_EQ(Names(folder.Path()).size(), std::size_t{kWriters * kEach});
    EXPECT_EQ(paths.count(settings + " 1- 2- 3- 4.json"), 1u);
    EXPECT_EQ(paths.count(settings + " 1- 2- 3- 4-30.json"), 1u);
}

// --- a write that fails -------------------------------------------------------------------

void WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Mounts a 64 KiB tmpfs at `folder` in a user and mount namespace of this (child) process's own
// and fills it up; false when this system gives no such namespace.
bool MountFullFilesystem(const std::string& folder) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) return false;
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const std::string byte(1, 'f');
    while (::write(fd, byte.data(), 1) > 0) {
    }
    ::close(fd);
    return true;
}

// Where a write must fail for real: a full filesystem where a test may mount one, otherwise a
// file size limit (write() fails with EFBIG, SIGXFSZ ignored).
struct FailedWrite {
    std::string way;  // "full" or "size limit"
    ReportOutcome outcome;
    std::vector<std::string> left;  // what the folder holds afterwards
};

// Runs the write in a child process, so that neither the namespace nor the limit touches the
// test program; the child hands its findings back in a file outside the folder.
FailedWrite WriteWhereTheDiskIsFull(const TempFolder& home) {
    const std::string folder = home.File("reports");
    fs::create_directory(folder);
    const std::string findings = home.File("findings");
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string way = "full";
        if (!MountFullFilesystem(folder)) {
            way = "size limit";
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const ReportOutcome o =
            WriteUpdateReport(folder + "/TarnWirelessTemp", Marked("full"), OneMinute());
        std::ostringstream out;
        out << way << "\n" << o.written << "\n" << o.path << "\n" << o.error << "\n";
        for (const std::string& name : Names(folder)) out << name << "\n";
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::ofstream(findings) << out.str();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    FailedWrite result;
    std::istringstream in(ReadFile(findings));
    int written = 1;
    std::getline(in, result.way);
    in >> written;
    in.ignore();
    result.outcome.written = written != 0;
    std::getline(in, result.outcome.path);
    std::getline(in, result.outcome.error);
    for (std::string name; std::getline(in, name);) result.left.push_back(name);
    return result;
}

// A report that cannot be written whole leaves no file of any name (no empty report, no
// temporary file), and the outcome says where it would have gone and why.
TEST(ReportFile, AFailedWriteLeavesNothingAndSaysWhere) {
    TempFolder home;
    const FailedWrite failed = WriteWhereTheDiskIsFull(home);
    ASSERT_FALSE(failed.way.empty()) << "the child process ended without its findings";
    SCOPED_TRACE(failed.way);
    EXPECT_FALSE(failed.outcome.written);
    EXPECT_EQ(failed.outcome.path, home.File("reports") + "/TarnWirelessTemp 1- 2- 3- 4.json");
    EXPECT_NE(failed.outcome.error.find(failed.way == "full" ? "No space left on device"
                                                             : "File too large"),
              std::string::npos)
        << failed.outcome.error;
    EXPECT_EQ(failed.left, (failed.way == "full" ? std::vector<std::string>{"filler"}
                                                 : std::vector<std::string>{}));
}

}  // namespace
}  // namespace tarn
