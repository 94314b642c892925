#include "platform/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_util.h"

namespace {

// Sets an environment variable for the scope, then puts the old one back.
class Scoped_Env {
 public:
  Scoped_Env(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~Scoped_Env() {
    if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(PrivateRuntimeDir, OnlyAFolderOfOursClosedToOthers) {
  Temp_Dir t("-private");
  std::string error;
  {
    // A runtime folder of ours (mode 0700) is used as it is.
    Make_Dirs(t.Sub("run"));
    chmod(t.Sub("run").c_str(), 0700);
    Scoped_Env xdg("XDG_RUNTIME_DIR", t.Sub("run"));
    EXPECT_EQ(Private_Runtime_Dir(&error), t.Sub("run"));
  }
  // One open to others is passed over for corvane-UID below $TMPDIR ...
  chmod(t.Sub("run").c_str(), 0755);
  Make_Dirs(t.Sub("tmp"));
  Scoped_Env xdg("XDG_RUNTIME_DIR", t.Sub("run"));
  Scoped_Env tmp("TMPDIR", t.Sub("tmp"));
  std::string mine = t.Sub("tmp") + "/corvane-" + std::to_string(getuid());
  EXPECT_EQ(Private_Runtime_Dir(&error), mine);
  struct stat st;
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // ... which is refused when someone opened it, or put a link there.
  chmod(mine.c_str(), 0777);
  EXPECT_EQ(Private_Runtime_Dir(&error), "");
  EXPECT_NE(error.find(mine), std::string::npos);
  rmdir(mine.c_str());
  ASSERT_EQ(symlink(t.Sub("run").c_str(), mine.c_str()), 0);
  EXPECT_EQ(Private_Runtime_Dir(&error), "");
}

TEST(PrivateFile, WrittenForUsAloneAndReadOnlyWhenNoOneElseCanWrite) {
  Temp_Dir t("-private");
  std::string path = t.Sub("state"), text;
  ASSERT_EQ(Private_File_Write(path, "port=1\n"), 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Private_File_Read(path, &text), 1);
  EXPECT_EQ(text, "port=1\n");
  chmod(path.c_str(), 0622);
  EXPECT_EQ(Private_File_Read(path, &text), 0);
  // a link is not followed
  Write_File(t.Sub("elsewhere"), "port=2\n");
  chmod(t.Sub("elsewhere").c_str(), 0600);
  ASSERT_EQ(symlink(t.Sub("elsewhere").c_str(), t.Sub("link").c_str()), 0);
  EXPECT_EQ(Private_File_Read(t.Sub("link"), &text), 0);
}

}  // namespace
