#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/xdg_paths.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Points the cache home at a fresh folder for one test.
class WorkingFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) saved_ = old;
        setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_.empty())
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    }
    std::string Folder() const { return home.File("tarn-update"); }

    TempFolder home;

  private:
    std::string saved_;
};

TEST_F(WorkingFolderTest, MadePrivateWhenMissing) {
    std::string error = "stale";
    EXPECT_EQ(WorkingFolder(&error), Folder() + "/");
    EXPECT_EQ(error, "");
    struct stat st {};
    ASSERT_EQ(lstat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder elsewhere;
        fs::remove_all(Folder());
        c.plant(Folder(), elsewhere.Path());
        const auto before = fs::symlink_status(Folder()).permissions();
        std::string error;
        EXPECT_EQ(WorkingFolder(&error), "");
        EXPECT_NE(error.find(Folder()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(Folder()).permissions(), before) << "left as it was";
        EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
    }
}

}  // namespace
}  // namespace tarn
