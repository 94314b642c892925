/*
 * Tests the real window with mouse clicks, over a staged sample cache and a settings file in a
 * temporary folder. A click on Run returns only when the run and its dialogs are finished, so
 * answers, watchers and stop timers are set up before it and do their work from inside the run's
 * event pump. Afterwards the tests compare the recorded messages, the button states, g_abort_state
 * and the files left in the log folder. The window, the log and the settings path share
 * process-wide state, which the fixture prepares for each test.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <filesystem>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/about_box.h"
#include "app/desktop_test_support.h"
#include "app/settings/settings_store.h"
#include "app/settings_dialog.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "tests/support/test_util.h"

namespace {

long File_Size(const std::string& path) { return static_cast<long>(Read_Text_File(path).size()); }

// These must equal the window's messages exactly, the wide spaces at the end included.
const QString kDone = QStringLiteral("実行終了！　今すぐ、ブラウザで閲覧しますか？　　");
const QString kStopped = QStringLiteral("「実行」を中止しました！　　");
const QString kSettingsMissing = QStringLiteral("「設定」を行って下さい！　　");
const QString kNotReady = QStringLiteral("準備が できていません！");

// The order of the fields is the order used in States() and in the braces of the expectations:
// {false, true, false, false, false, false} means that only Stop is enabled.
struct Buttons {
  bool run, stop, settings, view, help, exit;
  bool operator==(const Buttons&) const = default;
};

Buttons States(const Main_Window& w) {
  return {w.run_button->isEnabled(),  w.stop_button->isEnabled(), w.settings_button->isEnabled(),
          w.view_button->isEnabled(), w.help_button->isEnabled(), w.exit_button->isEnabled()};
}

// Lets a failed comparison print the states as six digits, such as 010000 during a run.
std::ostream& operator<<(std::ostream& os, const Buttons& b) {
  return os << b.run << b.stop << b.settings << b.view << b.help << b.exit;
}

// A log, temp and cache folder with the sample cache staged in it, and a
// settings file naming them.
class MainWindowTest : public ::testing::Test {
 protected:
  // Declared first because the paths below are built from it, in the order of declaration.
  Temp_Dir dir;
  std::string log = dir.Sub("log"), tmp = dir.Sub("tmp"), cache = dir.Sub("cache");
  std::string ini = dir.Sub("CVN.ini");

  void SetUp() override {
    Make_Dirs(log);
    Make_Dirs(tmp);
    // A fatal failure here skips the test body, which would otherwise run over an empty cache.
    ASSERT_EQ(Shell("bash " + Q(std::string(CVN_SOURCE_DIR) + "/tools/sample/stage_sample.sh") +
                    " state1 " + Q(cache)),
              0);
    Set_Settings_File(ini);
    Settings(log, tmp, cache, "CJ");
  }
  void TearDown() override { Set_Settings_File(""); }
  void Settings(const std::string& l, const std::string& t, const std::string& c, const std::string& o) {
    // One value a line: log, temp, cache, options. Empty options leave the fourth line out
    // altogether.
    Write_File(ini, l + "\r\n" + t + "\r\n" + c + "\r\n" + (o.empty() ? "" : o + "\r\n"));
  }
  // Every line of the run, oldest first, as the window shows them.
  static QString Whole_Ring() {
    QStringList lines;
    // A wrapped ring has its oldest line at write_pos, which is also where the walk must end; n ==
    // 0 lets the first step through. With 5 slots and write_pos 2 the order is 2, 3, 4, 0, 1.
    // Unwrapped, the walk goes from 0 up to write_pos.
    for (int i = g_log.wrapped ? g_log.write_pos : 0, n = 0; n == 0 || i != g_log.write_pos;
         i = (i + 1) % kLogRingSize, ++n)
      lines << QString::fromStdString(Cp932_To_Utf8(g_log.ring[i]));
    return lines.join(QLatin1Char('\n'));
  }
};

TEST_F(MainWindowTest, ButtonStatesFollowTheSettings) {
  struct Case {
    const char* what;
    std::string file;  // settings file body
    const char* top_page;  // bytes of log_index_top.html, or null for none
    Buttons expect;
  } cases[] = {
      {"no settings file", "", nullptr, {false, false, true, false, true, true}},
      {"log ???", "???\n" + tmp + "\n" + cache + "\n", nullptr, {false, false, true, false, true, true}},
      {"log set, no index yet", log + "\n" + tmp + "\n", nullptr, {true, false, true, false, true, true}},
      {"empty entry page", log + "\n", "", {true, false, true, false, true, true}},
      {"entry page there", log + "\n", "<html>", {true, false, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file.empty()) Shell("rm -f " + Q(ini)); else Write_File(ini, c.file);
    Shell("rm -f " + Q(log + "/log_index_top.html"));
    // An empty string makes a page of zero bytes, a null pointer makes none; View stays disabled
    // in both cases.
    if (c.top_page) Write_File(log + "/log_index_top.html", c.top_page);
    Main_Window w;
    // The constructor ends with Update_Buttons, so the states can be read without showing the
    // window.
    EXPECT_EQ(States(w), c.expect);
  }
}

TEST_F(MainWindowTest, RunOverTheSampleShowsTheLogAndAsksToView) {
  Main_Window w;
  w.show();
  std::vector<Buttons> during;
  std::vector<int> bar;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // Ticks outside the run are left out, so that the samples hold only what a user sees while it
    // works.
    if (!w.Running()) return;
    during.push_back(States(w));
    bar.push_back(w.progress->value());
  });
  watch.start();
  int bar_at_end = -1;
  Modal_Answers answers;
  answers.Then([&](QWidget* box) {
    // Read while the question is still open: Run_Sequence sets the bar back to 0 as soon as it is
    // answered.
    bar_at_end = w.progress->value();
    qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
  });
  QTest::mouseClick(w.run_button, Qt::LeftButton);

  EXPECT_EQ(answers.seen, QStringList{kDone});
  // Without a sample the loop below would check nothing and pass.
  ASSERT_FALSE(during.empty());
  for (const Buttons& b : during) EXPECT_EQ(b, (Buttons{false, true, false, false, false, false}));
  // After the run: idle buttons, the bar back at 0, the whole log shown and
  // scrolled to its end, the files saved.
  EXPECT_EQ(States(w), (Buttons{true, false, true, true, true, true}));
  EXPECT_EQ(w.progress->value(), 0);
  // The bar moved with the run: never back, full once the index is built.
  EXPECT_EQ(bar_at_end, 100);
  // Equal neighbours are allowed; only a step backwards fails.
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
  EXPECT_GT(g_log.ticks, 1) << "the 100 ms timer refreshed during the run";
  EXPECT_GT(File_Size(log + "/log_index_top.html"), 0) << "the index was built";
  QString shown = w.log_view->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("   **********  Corvane ver.3.73  **********\n")));
  EXPECT_EQ(shown, Whole_Ring()) << "the full log, not the 19-line tail";
  auto* sb = w.log_view->verticalScrollBar();
  EXPECT_EQ(sb->value(), sb->maximum());
  EXPECT_TRUE(Exists(log + "/log_index_new.lst"));
  EXPECT_TRUE(Exists(log + "/www.example.test"));
  EXPECT_TRUE(w.isVisible()) << "No leaves the window open";
  Save_Screenshot(&w, "main_window.png");
}

TEST_F(MainWindowTest, StopDuringARunEndsItWithTheAbortMessage) {
  struct Case {
    const char* what;
    const char* after_line;  // Stop is pressed once the log holds this; "" at once
    bool list_restored;      // stopped: the saved-file list is rolled back
  } cases[] = {
      {"at the first pump", "", true},
      // A run ends only once its index is built: stopped before, it goes
      // back to the lists it found (none here).
      {"in the index build", "... Making index !!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty log folder, so a list found at the end can only come from its
    // own run.
    Shell("rm -rf " + Q(log) + " && mkdir " + Q(log));
    Main_Window w;
    w.show();
    // Watched at every pump of the run, as a user would watch the log.
    QTimer press;
    // An interval of zero makes the timer due whenever the run processes events.
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (!w.Running()) return;
      if (*c.after_line && !Whole_Ring().contains(QString::fromUtf8(c.after_line))) return;
      // Stopped before the click so that Stop is pressed once. It also makes the timer's state
      // proof that the wanted line was reached.
      press.stop();
      QTest::mouseClick(w.stop_button, Qt::LeftButton);
    });
    press.start();
    Modal_Answers answers;
    answers.Press(QMessageBox::Ok);
    QTest::mouseClick(w.run_button, Qt::LeftButton);
    EXPECT_FALSE(press.isActive()) << "Stop was pressed";
    EXPECT_EQ(answers.seen, QStringList{kStopped});
    EXPECT_EQ(g_abort_state, 1);
    // Stopping must not lose output: the window still holds every line of the ring.
    EXPECT_EQ(w.log_view->toPlainText(), Whole_Ring()) << "the lines written up to the stop";
    EXPECT_EQ(States(w), (Buttons{true, false, true, true, true, true}));
    EXPECT_EQ(Exists(log + "/log_index_new.lst"), !c.list_restored);
  }
}

TEST_F(MainWindowTest, ClosingDuringARunStopsItThenCloses) {
  Main_Window w;
  w.show();
  // Waiting when the click starts the run, so it fires from one of the run's pumps and meets
  // closeEvent with running_ set.
  QTimer::singleShot(0, &w, [&] { w.close(); });
  Modal_Answers answers;
  QTest::mouseClick(w.run_button, Qt::LeftButton);
  // A close request returns before the result messages, so no box may appear.
  EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(g_abort_state, 1);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, MissingCacheAsksForSettingsAndCancelEndsTheSequence) {
  // A cache folder that does not exist makes the settings unready, and the pipeline is not called.
  Settings(log, tmp, dir.Sub("no-such-cache"), "");
  Main_Window w;
  w.show();
  Modal_Answers answers;
  answers.Press(QMessageBox::Ok);
  // The second dialog is the settings dialog that follows the message. Rejecting it leaves the
  // settings unready, which ends the loop.
  answers.Then([](QWidget* d) {
    ASSERT_NE(qobject_cast<Settings_Dialog*>(d), nullptr);
    qobject_cast<Settings_Dialog*>(d)->reject();
  });
  QTest::mouseClick(w.run_button, Qt::LeftButton);
  EXPECT_EQ(answers.seen, QStringList{kSettingsMissing});
  // Dialogs that are not message boxes leave no text in seen; the empty queue is what shows that
  // the settings dialog came up.
  EXPECT_TRUE(answers.Done());
  EXPECT_EQ(g_abort_state, -1);
  EXPECT_FALSE(Exists(log + "/log_index_new.lst")) << "no run happened";
}

// Goes twice through the loop in Run_Sequence: the first pass finds no cache, the dialog is
// refused once and then accepted, and the second pass runs.
TEST_F(MainWindowTest, SettingsMadeReadyInTheRetryLoopRunAgain) {
  Settings(log, tmp, dir.Sub("no-such-cache"), "CJ");
  Main_Window w;
  w.show();
  Modal_Answers answers;
  answers.Press(QMessageBox::Ok);
  answers.Then([&](QWidget* d) {
    auto* dialog = qobject_cast<Settings_Dialog*>(d);
    ASSERT_NE(dialog, nullptr);
    dialog->cache_edit->setText(QString::fromStdString(dir.path() + "/"));  // holds cache/ only: refused
    // Blocks inside this handler while the refusal message is open; the next queued answer closes
    // it.
    dialog->ok_button->click();
  });
  answers.Press(QMessageBox::Ok);  // the cache message; the dialog stays
  // When the message closes, the same settings dialog is active again. Modal_Answers last saw the
  // message, so it takes the dialog for a new one and gives it this handler.
  answers.Then([&](QWidget* d) {
    auto* dialog = qobject_cast<Settings_Dialog*>(d);
    ASSERT_NE(dialog, nullptr);
    dialog->cache_edit->setText(QString::fromStdString(cache));
    dialog->ok_button->click();
  });
  // Answers the question at the end of the second pass.
  answers.Press(QMessageBox::No);
  QTest::mouseClick(w.run_button, Qt::LeftButton);
  EXPECT_EQ(answers.seen, (QStringList{kSettingsMissing, QStringLiteral("キャッシュ フォルダ の設定が正しくありません！　"),
                                        kDone}));
  EXPECT_TRUE(Exists(log + "/log_index_new.lst"));
  // The options the file had are kept through the dialog's save.
  EXPECT_EQ(Read_Text_File(ini), log + "\r\n" + tmp + "\r\n" + cache + "\r\nCJ\r\n");
}

TEST_F(MainWindowTest, ViewServesTheLogAndOpensItsAddressThenCloses) {
  Fake_Browser browser(dir.path());
  // The index need not come from a run: View asks only for ready settings, a server and a browser.
  Write_File(log + "/log_index_top.html", "<html>top page</html>");
  Main_Window w;
  w.show();
  Modal_Answers answers;
  QTest::mouseClick(w.view_button, Qt::LeftButton);
  EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(QLatin1Char('|')).toStdString();
  // The browser script runs on its own, so this waits for its line to appear.
  QStringList opened = browser.Addresses();
  ASSERT_EQ(opened.size(), 1);
  std::string address = opened[0].toStdString();
  EXPECT_TRUE(opened[0].startsWith(QStringLiteral("http://127.0.0.1:"))) << address;
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/log_index_top.html"))) << address;
  std::string page = Http_Get(address);
  // Only the first 12 characters are compared, the protocol and the status; the body is checked
  // next.
  EXPECT_EQ(page.compare(0, 12, "HTTP/1.1 200"), 0) << page;
  EXPECT_NE(page.find("<html>top page</html>"), std::string::npos) << page;
  EXPECT_FALSE(w.isVisible()) << "the window closes once the index is open";

  // A second View reuses the running server.
  Main_Window again;
  again.show();
  QTest::mouseClick(again.view_button, Qt::LeftButton);
  opened = browser.Addresses(2);
  ASSERT_EQ(opened.size(), 2);
  // Equal addresses include the port, so the second window was given the same server and not a new
  // one.
  EXPECT_EQ(opened[1], opened[0]);
  // The server goes on after the windows have closed, so the test has to end it.
  Stop_Viewer_Server(log);
}

TEST_F(MainWindowTest, ViewAndHelpWithoutABrowserSayNotReady) {
  // Together these two make both ways of opening an address fail; each is put back when the test
  // ends.
  Env_Var no_browser("BROWSER", dir.Sub("no-such-browser"));
  Env_Var no_opener("PATH", dir.Sub("empty-path"));  // no xdg-open either
  Write_File(log + "/log_index_top.html", "<html>");
  Main_Window w;
  w.show();
  Modal_Answers answers;
  // One answer for each of the three clicks below. All are queued first because a click does not
  // return until its box is closed.
  answers.Press(QMessageBox::Ok);
  answers.Press(QMessageBox::Ok);
  answers.Press(QMessageBox::Ok);
  QTest::mouseClick(w.view_button, Qt::LeftButton);
  QTest::mouseClick(w.help_button, Qt::LeftButton);
  // The first View did start a server and failed only at the browser, so there is one to stop.
  Stop_Viewer_Server(log);
  // A log folder that is gone: no server, same message.
  std::filesystem::remove_all(log);  // not through a shell: PATH is empty here
  QTest::mouseClick(w.view_button, Qt::LeftButton);
  EXPECT_EQ(answers.seen, (QStringList{kNotReady, kNotReady, kNotReady}));
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, HelpOpensTheManualBesideTheProgram) {
  Fake_Browser browser(dir.path());
  std::string manual = Manual_Path();
  ASSERT_FALSE(manual.empty());
  // The manual found must be the same, byte for byte, as the one in the source tree.
  EXPECT_EQ(Read_Text_File(manual), Read_Text_File(std::string(CVN_SOURCE_DIR) + "/docs/manual/CVN_取扱説明書.html"));
  Main_Window w;
  w.show();
  QTest::mouseClick(w.help_button, Qt::LeftButton);
  // The file name has Japanese characters, so the browser receives it percent-encoded and the
  // expected address is encoded in the same way.
  EXPECT_EQ(browser.Addresses(),
            QStringList{QUrl::fromLocalFile(QString::fromStdString(manual)).toString(QUrl::FullyEncoded)});
  EXPECT_TRUE(w.isVisible()) << "Help leaves the window open";
}

TEST_F(MainWindowTest, AboutBoxFromTheWindowMenu) {
  Env_Var failing_browser("BROWSER", dir.Sub("no-such-browser"));
  Env_Var no_opener("PATH", dir.Sub("empty-path"));
  Main_Window w;
  w.show();
  // The version is written out here and in the banner of the run test; both have to change along
  // with CVN_VERSION.
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Corvane ver.3.73"));
  EXPECT_EQ(w.about_action->text(), QStringLiteral("バージョン情報(&A)..."));
  Modal_Answers answers;
  answers.Then([](QWidget* d) {
    auto* about = qobject_cast<About_Box*>(d);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Corvane バージョン情報"));
    Save_Screenshot(about, "about_box.png");
    // Emits the signal directly, which tests the connection without the mouse handling of the
    // label.
    about->home_link->clicked();      // failure not reported
    // Opens a message box inside this handler; the queued Ok closes it, and only then is accept()
    // reached.
    about->download_link->clicked();  // failure reported
    about->accept();
  });
  answers.Press(QMessageBox::Ok);
  w.about_action->trigger();
  // Exactly one message for two failed links shows that the home page link stays silent.
  EXPECT_EQ(answers.seen, QStringList{QStringLiteral("アクセスできませんでした！")});
}

}  // namespace
