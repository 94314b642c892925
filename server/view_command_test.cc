// The server as processes: idle end, the state file, reuse by a second
// view and by the desktop window's call.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fs.h"
#include "server/ensure_server.h"
#include "server/server_state.h"
#include "tests/support/test_util.h"

namespace {

class ViewProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_runtime_ = old != nullptr;
    if (old) old_runtime_ = old;
    // A private runtime folder of the test's own (mkdtemp: mode 0700).
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    Make_Dirs(log_.Sub("www.a.test"));
    Write_File(log_.Sub("log_index_top.html"), "top");
    canonical_ = Canonical_Log_Dir(log_.path());
    std::string error;
    state_path_ = Server_State_Path(canonical_, &error);
    ASSERT_FALSE(state_path_.empty()) << error;
    Viewer_Set_Server_Program(CVN_CLI_PATH);
  }
  void TearDown() override {
    // Ends a detached server a test left running, by its recorded pid.
    Server_State s;
    if (Server_State_Read(state_path_, canonical_, &s) && s.pid > 0) kill(static_cast<pid_t>(s.pid), SIGTERM);
    if (had_runtime_) setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  }
  std::string View(const std::string& args) { return Q(CVN_CLI_PATH) + " view --no-open --log " + Q(log_.path()) + " " + args; }
  std::string First_Line(const std::string& file) {
    std::string text = Exists(file) ? Read_File(file) : "";
    return text.substr(0, text.find('\n'));
  }
  bool Wait_For(const std::function<bool()>& done, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (done()) return true;
      Fs_Sleep_Ms(50);
    }
    return done();
  }

  Temp_Dir runtime_{"-runtime"}, log_{"-viewlog"}, out_{"-out"};
  std::string canonical_, state_path_, old_runtime_;
  bool had_runtime_ = false;
};

TEST_F(ViewProcessTest, EndsAfterTheIdleTimeAndForgetsItsState) {
  // 0.02 minutes: about one second without a request
  int rc = Shell("timeout 60 " + View("--idle 0.02") + " >" + Q(out_.Sub("out")) + " 2>" + Q(out_.Sub("err")));
  EXPECT_EQ(rc, 0) << Read_File(out_.Sub("err"));
  EXPECT_NE(First_Line(out_.Sub("out")).find("/log_index_top.html"), std::string::npos);
  EXPECT_FALSE(Exists(state_path_));
}

TEST_F(ViewProcessTest, OpensTheAddressWithTheBrowsersOfBrowserInTurn) {
  // A stand-in browser that records its arguments, one a line.
  std::string fake = out_.Sub("browser");
  Write_File(fake, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
  ASSERT_EQ(Shell("chmod +x " + Q(fake)), 0);
  // The first command does not exist; the second takes the address for %s.
  std::string browser = out_.Sub("missing-browser") + ":" + fake + " --new-window %s";
  std::string cmd = "BROWSER=" + Q(browser) + " timeout 60 " + Q(CVN_CLI_PATH) + " view --idle 0.01 --log " +
                    Q(log_.path()) + " >" + Q(out_.Sub("out")) + " 2>" + Q(out_.Sub("err"));
  ASSERT_EQ(Shell(cmd), 0) << Read_File(out_.Sub("err"));
  ASSERT_TRUE(Wait_For([&] { return Exists(fake + ".args"); }));
  EXPECT_EQ(Read_File(fake + ".args"), "--new-window\n" + First_Line(out_.Sub("out")) + "\n");
}

TEST_F(ViewProcessTest, SecondViewReusesTheLiveServer) {
  ASSERT_EQ(Shell(View("--idle 1") + " >" + Q(out_.Sub("first")) + " 2>/dev/null & echo $! >" + Q(out_.Sub("pid"))), 0);
  ASSERT_TRUE(Wait_For([&] { return !First_Line(out_.Sub("first")).empty(); }));
  pid_t first = static_cast<pid_t>(std::atol(Read_File(out_.Sub("pid")).c_str()));
  std::string address = First_Line(out_.Sub("first"));
  EXPECT_EQ(std::filesystem::status(state_path_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  EXPECT_EQ(Shell("timeout 60 " + View("") + " >" + Q(out_.Sub("second")) + " 2>/dev/null"), 0);
  EXPECT_EQ(First_Line(out_.Sub("second")), address);
  std::string desktop, error;
  ASSERT_EQ(Viewer_Ensure_Server(log_.path(), 1, &desktop, &error), 1) << error;
  EXPECT_EQ(desktop, address);

  // Ctrl-C ends the first with status 0 and it takes its state file along.
  kill(first, SIGINT);
  EXPECT_TRUE(Wait_For([&] { return kill(first, 0) != 0; }));
  EXPECT_FALSE(Exists(state_path_));
}

TEST_F(ViewProcessTest, TwoViewsStartedAtOnceShareOneServer) {
  // One serves until idle (about three seconds), the other reuses it.
  ASSERT_EQ(Shell(View("--idle 0.05") + " >" + Q(out_.Sub("a")) + " 2>/dev/null & " + View("--idle 0.05") + " >" +
                  Q(out_.Sub("b")) + " 2>/dev/null & wait"),
            0);
  EXPECT_NE(First_Line(out_.Sub("a")), "");
  EXPECT_EQ(First_Line(out_.Sub("a")), First_Line(out_.Sub("b")));
}

TEST_F(ViewProcessTest, EnsureStartsADetachedServerAndCheckLivenessBeforeReuse) {
  // A state file of a server that is gone: same folder, a port nobody serves.
  Server_State stale;
  stale.port = 1;
  stale.token = std::string(32, 'a');
  stale.log_dir = canonical_;
  ASSERT_EQ(Server_State_Write(state_path_, stale), 1);

  std::string address, again, error;
  ASSERT_EQ(Viewer_Ensure_Server(log_.path(), 1, &address, &error), 1) << error;
  EXPECT_EQ(address.find("http://127.0.0.1:1/"), std::string::npos);
  Server_State s;
  ASSERT_EQ(Server_State_Read(state_path_, canonical_, &s), 1);
  EXPECT_EQ(Server_State_Address(s), address);
  EXPECT_EQ(Server_State_Alive(s), 1);
  ASSERT_EQ(Viewer_Ensure_Server(log_.path(), 1, &again, &error), 1) << error;
  EXPECT_EQ(again, address);

  kill(static_cast<pid_t>(s.pid), SIGTERM);
  EXPECT_TRUE(Wait_For([&] { return !Server_State_Alive(s); }));
}

TEST_F(ViewProcessTest, EnsureReportsWhyItCannotServe) {
  std::string address, error;
  EXPECT_EQ(Viewer_Ensure_Server(log_.Sub("no-such-folder"), 1, &address, &error), 0);
  EXPECT_NE(error.find("no-such-folder"), std::string::npos);
  Viewer_Set_Server_Program(log_.Sub("no-such-program"));
  EXPECT_EQ(Viewer_Ensure_Server(log_.path(), 1, &address, &error), 0);
  EXPECT_NE(error.find("no-such-program"), std::string::npos);
}

}  // namespace
