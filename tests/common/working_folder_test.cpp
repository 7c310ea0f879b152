#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xdg_paths.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr uid_t kOtherUser = 54321;

// Points the cache home at a fresh folder for one test.
class WorkingFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kHomes) {
            const char* old = std::getenv(name);
            saved_.emplace_back(old ? old : "");
            setenv(name, home.Path().c_str(), 1);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kHomes); ++i) {
            if (saved_[i].empty())
                unsetenv(kHomes[i]);
            else
                setenv(kHomes[i], saved_[i].c_str(), 1);
        }
    }
    std::string Folder() const { return home.File("tarn-update"); }

    TempFolder home;

  private:
    // The working folder's home and the state folder's: both tarn-update below `home`.
    static constexpr const char* kHomes[] = {"XDG_CACHE_HOME", "XDG_STATE_HOME"};
    std::vector<std::string> saved_;
};

// The folders taken this way: the working folder (downloads) and the state folder (the log
// and the reports), each as its function gives it.
struct CheckedFolder {
    const char* name;
    std::string (*take)(std::string* error);
    const char* suffix;  // after the folder's path in what `take` returns
};
const CheckedFolder kCheckedFolders[] = {
    {"working folder", [](std::string* error) { return WorkingFolder(error); }, "/"},
    {"state folder", [](std::string* error) { return PrivateStateFolder(error); }, ""},
};

TEST_F(WorkingFolderTest, MadePrivateWhenMissing) {
    for (const CheckedFolder& f : kCheckedFolders) {
        SCOPED_TRACE(f.name);
        fs::remove_all(Folder());
        std::string error = "stale";
        EXPECT_EQ(f.take(&error), Folder() + f.suffix);
        EXPECT_EQ(error, "");
        struct stat st {};
        ASSERT_EQ(lstat(Folder().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(f.take(&error), Folder() + f.suffix) << "taken again as it is";
    }
    EXPECT_EQ(StateFolder(), Folder());
}

// What an attacker or a careless user may have left at the folder's name: refused as it is,
// never repaired and never replaced by the current folder.
TEST_F(WorkingFolderTest, UnsafeFoldersAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& folder, const std::string& elsewhere);
        const char* reason;
    };
    const Case cases[] = {
        {"symlink to a folder",
         [](const std::string& f, const std::string& e) { fs::create_symlink(e, f); },
         "symbolic link"},
        {"dangling symlink",
         [](const std::string& f, const std::string& e) { fs::create_symlink(e + "/gone", f); },
         "symbolic link"},
        {"open to others",
         [](const std::string& f, const std::string&) {
             fs::create_directory(f);
             chmod(f.c_str(), 0777);
         },
         "open to other users (mode 777)"},
        {"group may read",
         [](const std::string& f, const std::string&) {
             fs::create_directory(f);
             chmod(f.c_str(), 0750);
         },
         "open to other users (mode 750)"},
        {"a file", [](const std::string& f, const std::string&) { std::ofstream(f) << "x"; },
         "not a folder"},
        // Only root can give a folder away; elsewhere this case is left out.
        {"another user's",
         [](const std::string& f, const std::string&) {
             fs::create_directory(f);
             chmod(f.c_str(), 0700);
             if (chown(f.c_str(), kOtherUser, kOtherUser) != 0) fs::remove(f);
         },
         "belongs to another user"},
    };
    for (const CheckedFolder& f : kCheckedFolders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            TempFolder elsewhere;
            fs::remove_all(Folder());
            c.plant(Folder(), elsewhere.Path());
            if (!fs::exists(fs::symlink_status(Folder()))) continue;  // could not be planted
            const auto before = fs::symlink_status(Folder()).permissions();
            std::string error;
            EXPECT_EQ(f.take(&error), "");
            EXPECT_NE(error.find(Folder()), std::string::npos) << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(fs::symlink_status(Folder()).permissions(), before) << "left as it was";
            EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
        }
    }
}

}  // namespace
}  // namespace tarn
