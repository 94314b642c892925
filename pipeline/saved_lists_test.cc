/*
 * Drives the saved-file lists through whole runs in a temporary log directory and compares the raw
 * bytes, times, log lines and flags left behind. A typical test calls Fresh, plants files with
 * Put, calls Prepare, then Lists_Finish and, where the run must be fully over, Lists_End. That
 * order matters: preparation writes only run files and a backup unless it recovers or resets
 * something, Lists_Finish swaps the run files in, and Lists_End drops the kept previous ones. The
 * state shared between steps is the directory itself plus the globals g_run and g_exist_check, so
 * table tests start each row with Fresh.
 */
#include "pipeline/saved_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

// These are the on-disk bytes. The lists are opened in text mode and their headers written with a
// bare line feed, while Get returns raw bytes, so expectations need CR LF.
const std::string kNewHead = "# New List Format ver.3.02\r\n";
const std::string kOldHead = "# Old List Format ver.3.02\r\n";
const std::string kDiv = "## DIV of log_index_old.lst\r\n";
constexpr int64_t kRunStart = 1051790400;  // 2003-05-01 12:00 UTC
const char* kWaitLine = "... Wait a minute, please ! ( correcting index.html )";

// Has the shape New_List_Add gives a line: directory, backslash, name, blank and a 19-character
// time. Entries differ only by name, which is enough to follow them through a rebuild.
std::string Entry(const std::string& name) { return "host\\" + name + " 2003-05-01 12:00:00\r\n"; }

class SavedListsTest : public ::testing::Test {
 protected:
  // Held by pointer so that Fresh can swap in a new directory in the middle of a test; tmp_dir
  // lasts for the whole fixture.
  std::unique_ptr<Temp_Dir> log_dir;
  Temp_Dir tmp_dir{"tmp"};

  void SetUp() override { Fresh(); }
  void TearDown() override {
    // The fault hook, the roots and g_exist_check are global, so what one test sets would
    // otherwise carry over into the next one in the same process.
    Fs_Set_Fault_Hook(nullptr);
    Fs_Set_Roots({});
    g_exist_check = 0;
  }

  // A new, empty log directory and a new run: one per table case.
  void Fresh() {
    // The name has a non-ASCII character, so the paths used here do not stay within ASCII. The
    // roots and g_run.log_dir are set again afterwards because they still refer to the directory
    // just replaced.
    log_dir = std::make_unique<Temp_Dir>("logミ");
    Fs_Set_Roots({log_dir->path(), tmp_dir.path()});
    Run_State_Reset();
    g_run.log_dir = log_dir->path();
    g_run.tmp_dir = tmp_dir.path();
    g_run.start_time = kRunStart;
    // The title cache check only raises this flag. One left at 1 by an earlier row would make a
    // later row that expects 1 pass for the wrong reason.
    g_exist_check = 0;
    Log_Reset();
    // Gives the log a known first line, so tests can check that a blank line comes between it and
    // a message.
    Log_Line("start");
  }

  std::string Native(const std::string& name) const { return log_dir->Sub(name); }
  void Put(const std::string& name, const std::string& bytes) { Write_File(Native(name), bytes); }
  std::string Get(const std::string& name) const { return Read_File(Native(name)); }
  bool Has(const std::string& name) const { return Exists(Native(name)); }

  // Runs the preparation and closes the new list; the stamp it took.
  std::string Prepare() {
    std::string stamp;
    Fs_File* f = nullptr;
    EXPECT_EQ(Lists_Prepare(&stamp, &f), 1);
    EXPECT_NE(f, nullptr);
    // Closing comes before Lists_Finish, which dates the run file and renames it: the buffered
    // header must be on disk by then, and a later flush would move the time again.
    if (f) Fs_Close(f);
    return stamp;
  }
  // A whole run that saves nothing and ends normally.
  std::string Run() {
    std::string stamp = Prepare();
    // Lists_Finish puts the lists in place but keeps the previous ones; the run counts as ended
    // only after Lists_End, without which the next preparation would roll it back.
    EXPECT_EQ(Lists_Finish(false), 1);
    EXPECT_EQ(Lists_End(true), 1);
    return stamp;
  }

};

// ---- history rebuild --------------------------------------------------------

struct History_Case {
  const char* what;
  // Becomes g_run.history_limit. These rows have no classification file, so Read_History_Limit
  // leaves the value alone.
  int limit;
  std::string new_list;  // on disk as a CR LF list, as written on Windows
  std::string old_list;  // empty: no file
  std::string expected_old;
};

TEST_F(SavedListsTest, HistoryRebuildKeepsNewestEntriesUpToTheLimit) {
  // With its directory, stamp and line end the entry is 626 characters as read, so reads of at
  // most 511 take it in two pieces. Both count, which uses up a limit of 2, and written back to
  // back they form the same line again.
  std::string long_name(600, 'L');
  // In the first row n1 and n2 bring the count to 2, the separator goes in because something
  // precedes the old entries, and o1 brings it to 3, which ends the loop. In the separator row n1,
  // o1 and o2 count while the separator between o1 and o2 does not; the loop stops before the next
  // separator, so the history does not end on one.
  const std::vector<History_Case> cases = {
      {"limit 3: 2 new, 5 old", 3, kNewHead + Entry("n1") + Entry("n2"),
       kOldHead + Entry("o1") + Entry("o2") + Entry("o3") + Entry("o4") + Entry("o5"),
       kOldHead + Entry("n1") + Entry("n2") + kDiv + Entry("o1")},
      {"limit 0: header only", 0, kNewHead + Entry("n1"), kOldHead + Entry("o1"), kOldHead},
      {"header-only new list adds no separator", 5, kNewHead, kOldHead + Entry("o1") + Entry("o2"),
       kOldHead + Entry("o1") + Entry("o2")},
      {"separators of the old list are kept and not counted", 3, kNewHead + Entry("n1"),
       kOldHead + Entry("o1") + kDiv + Entry("o2") + kDiv + Entry("o3"),
       kOldHead + Entry("n1") + kDiv + Entry("o1") + kDiv + Entry("o2")},
      {"no old list yet", 5, kNewHead + Entry("n1"), "", kOldHead + Entry("n1")},
      {"a line longer than 511 counts once per piece", 2,
       kNewHead + Entry(long_name), kOldHead + Entry("o1"), kOldHead + Entry(long_name)},
      {"a new list without its last line end", 5, kNewHead + "host\\n1 2003-05-01 12:00:00",
       kOldHead + Entry("o1"), kOldHead + Entry("n1") + kDiv + Entry("o1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    g_run.history_limit = c.limit;
    Put("log_index_new.lst", c.new_list);
    if (!c.old_list.empty()) Put("log_index_old.lst", c.old_list);
    Prepare();
    // Until the run ends, the lists in place are those it began with.
    EXPECT_EQ(Get("log_index_new.lst"), c.new_list);
    // In the row with no old list this compares with an empty string, so it relies on Read_File
    // giving one for a missing file.
    EXPECT_EQ(Get("log_index_old.lst"), c.old_list);
    EXPECT_EQ(Get("log_index_new.lst_old"), c.new_list);
    EXPECT_EQ(Lists_Finish(false), 1);
    EXPECT_EQ(Get("log_index_old.lst"), c.expected_old);
    // No entry was added during the run, so the list put in place holds its header alone.
    EXPECT_EQ(Get("log_index_new.lst"), kNewHead);
    EXPECT_FALSE(Has("log_index_old.lst_run"));
    EXPECT_FALSE(Has("log_index_new.lst_run"));
    EXPECT_FALSE(Has("log_index_new.lst_old"));
  }
}

TEST_F(SavedListsTest, FirstRunWritesBothHeadersAndAnEmptyStamp) {
  std::string stamp = Run();
  // There is no list to take a stamp from. The reset branch runs all the same, as a missing header
  // is not format 3, but migration also needs an existing list and is skipped, hence no wait line.
  EXPECT_EQ(stamp, "");
  EXPECT_EQ(Get("log_index_new.lst"), kNewHead);
  EXPECT_EQ(Get("log_index_old.lst"), kOldHead);
  EXPECT_FALSE(Has("log_index_new.lst_old"));
  EXPECT_FALSE(Logged(kWaitLine));
  EXPECT_EQ(g_exist_check, 0);
}

// A history that cannot be read or written whole fails the run before
// anything is copied: committed without it, the previous run's lines would
// be lost from the history.
TEST_F(SavedListsTest, HistoryThatCannotBeReadOrWrittenFailsThePreparation) {
  const std::string new_list = kNewHead + Entry("n1"), old_list = kOldHead + Entry("o1");
  // The first two rows fail on the run's own history, after the new run list was created, so
  // Lists_Prepare has to close and delete that one too. The last two fail on opening a list that
  // is still present, which Open_List must tell apart from a missing one. An unreadable new list
  // stops the run before the backup is made.
  struct Case {
    const char* op;
    const char* file;
    const char* line;
  } cases[] = {
      {"open", "log_index_old.lst_run", "... Error log_index_old.lst not written !!"},
      {"write", "log_index_old.lst_run", "... Error log_index_old.lst not written !!"},
      {"open", "\\log_index_old.lst", "... Error log_index_old.lst not readable !!"},
      {"open", "\\log_index_new.lst", "... Error log_index_new.lst not readable !!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.file);
    Fresh();
    Put("log_index_new.lst", new_list);
    Put("log_index_old.lst", old_list);
    std::string stamp;
    // A non-null start value shows that Lists_Prepare clears the pointer itself on failure instead
    // of leaving what the caller had.
    Fs_File* f = reinterpret_cast<Fs_File*>(1);
    {
      // The fault lives only for this call, so the reads that follow see the real files.
      Scoped_Fault fault(c.op, c.file);
      EXPECT_EQ(Lists_Prepare(&stamp, &f), 0);
    }
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(Logged(c.line));
    EXPECT_EQ(Get("log_index_old.lst"), old_list);
    EXPECT_EQ(Get("log_index_new.lst"), new_list);
    EXPECT_FALSE(Has("log_index_old.lst_run"));
    EXPECT_FALSE(Has("log_index_new.lst_run"));
  }
}

TEST_F(SavedListsTest, FailsWhenTheNewListCannotBeCreated) {
  // The new list is opened before the history is rebuilt, so this failure has its own message and
  // no history has been started.
  Scoped_Fault fault("open", "\\log_index_new.lst_run");
  std::string stamp;
  Fs_File* f = reinterpret_cast<Fs_File*>(1);
  EXPECT_EQ(Lists_Prepare(&stamp, &f), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_TRUE(Logged("... Error log_index_new.lst not open !!"));
}

// ---- version check, migration and reset -------------------------------------

TEST_F(SavedListsTest, VersionDecidesMigrationAndReset) {
  struct Case {
    const char* what;
    bool present;
    std::string list;
    // Two separate decisions: format 3.00 migrates but keeps its list, a header that is not format
    // 3 also resets. An empty file resets without migrating, because Log_File_Exist does not count
    // it as a list.
    bool migrate, reset;
  };
  const std::vector<Case> cases = {
      {"current format", true, kNewHead + Entry("a"), false, false},
      {"format 3.00", true, "# New List Format ver.3.00\r\n" + Entry("a"), true, false},
      {"older than 3", true, "# New List Format ver.2.50\r\n" + Entry("a"), true, true},
      {"no header at all", true, Entry("a"), true, true},
      {"empty file", true, "", false, true},
      {"missing", false, "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (c.present) Put("log_index_new.lst", c.list);
    Put("log_index_top.html", "top");
    Put("log_index_top_old.html", "older top");
    // The header carries no option mark and an empty con stamp, so the cache conditions stay quiet
    // and only the version decides what happens to the file.
    Put("log_index_cache.txt", "# Title Cache Format ver.3.00 ( file = 1 ) < con =  >\r\n");
    Prepare();
    // The backup is taken before the version check, so it exists even in the rows whose list the
    // reset then deletes.
    EXPECT_EQ(Has("log_index_new.lst_old"), c.present);
    EXPECT_EQ(Lists_Finish(false), 1);

    std::vector<std::string> lines = Log_Lines();
    bool migrated = false;
    // The wait line must directly follow a blank one. The check on i keeps lines[i - 1] within
    // range if the message ever came first.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != kWaitLine) continue;
      migrated = true;
      ASSERT_GT(i, 0u);
      EXPECT_EQ(lines[i - 1], "");
    }
    EXPECT_EQ(migrated, c.migrate);

    EXPECT_EQ(Has("log_index_top.html"), !c.reset);
    // A reset moves the top page over the earlier moved one, so "older top" is replaced; without a
    // reset both pages stay as they were.
    EXPECT_EQ(Get("log_index_top_old.html"), c.reset ? "top" : "older top");
    EXPECT_EQ(Has("log_index_cache.txt"), !c.reset);
    // The reset drops the list before the history is rebuilt from it.
    EXPECT_EQ(Get("log_index_old.lst"), c.reset ? kOldHead : kOldHead + Entry("a"));
    EXPECT_EQ(Get("log_index_new.lst"), kNewHead);
  }
}

TEST_F(SavedListsTest, ResetWithoutTopPageKeepsTheEarlierMovedOne) {
  // With no list in the directory the reset runs, but there is no top page to move. Lists_Prepare
  // looks for it first, so the earlier moved page is not touched.
  Put("log_index_top_old.html", "older top");
  Prepare();
  EXPECT_EQ(Get("log_index_top_old.html"), "older top");
}

// ---- last-run stamp and option D ---------------------------------------------

TEST_F(SavedListsTest, LastRunStampIsTheListsStampDatedBackByOptionI) {
  struct Case {
    const char* options;
    bool list_present;
  };
  for (const Case& c : {Case{"", true}, Case{"I", true}, Case{"SIG", true}, Case{"I", false}}) {
    SCOPED_TRACE(std::string(c.options) + (c.list_present ? " list" : " no list"));
    Fresh();
    g_run.options = c.options;
    std::string expected;
    if (c.list_present) {
      Put("log_index_new.lst", kNewHead + Entry("a"));
      Set_Mtime(Native("log_index_new.lst"), 1051790400);  // 2003-05-01
      expected = File_Stamp(Log_Path("log_index_new.lst"));
      ASSERT_EQ(expected.substr(0, 5), "2003-");
      if (Option('I')) expected.replace(0, 4, "1980");
    }
    EXPECT_EQ(Prepare(), expected);
  }
}

TEST_F(SavedListsTest, OptionDSetsOldFileDeleteModeWithItsLine) {
  g_run.options = "D";
  Prepare();
  EXPECT_EQ(g_run.old_delete, 1);
  std::vector<std::string> lines = Log_Lines();
  // Nothing else logs earlier in an empty directory, so the exact positions can be checked: start
  // line, blank, message.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "start");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "... Old file delete mode !");

  // A fresh run is needed here, since Lists_Prepare sets old_delete but does not clear it.
  Fresh();
  g_run.options = "SGR";
  Prepare();
  EXPECT_EQ(g_run.old_delete, 0);
  EXPECT_FALSE(Logged("... Old file delete mode !"));
}

// ---- title-cache conditions -------------------------------------------------

TEST_F(SavedListsTest, TitleCacheConditionsSetTheExistenceCheckFlag) {
  struct Case {
    const char* what;
    const char* header;  // CON becomes the current con stamp
    bool con_present;
    int s, g, r;
    int expected;
  };
  // The option rows switch the other modes on where it helps, so that one mark alone accounts for
  // the result. For "< con =  >" the text after the mark up to the bracket is one blank, which is
  // stripped; the recorded stamp is then empty and not compared, whether or not a classification
  // file exists. A recorded stamp with the file gone does differ, from an empty one.
  const std::vector<Case> cases = {
      {"clean", "< con = CON >", true, 0, 0, 0, 0},
      {"@OSF, S off", "< con = CON > @OSF", true, 0, 0, 0, 1},
      {"@OSF, S on", "< con = CON > @OSF", true, 1, 0, 0, 0},
      {"@OGF, G off", "< con = CON > @OGF", true, 1, 0, 1, 1},
      {"@OGF, G on", "< con = CON > @OGF", true, 0, 1, 0, 0},
      {"@RPD, R off", "< con = CON > @RPD", true, 1, 1, 0, 1},
      {"all marks, all on", "< con = CON > @OSF @OGF @RPD", true, 1, 1, 1, 0},
      {"con changed", "< con = 2001-01-01 00:00:00 12 >", true, 0, 0, 0, 1},
      {"con removed", "< con = 2001-01-01 00:00:00 12 >", false, 0, 0, 0, 1},
      {"no con recorded", "< con =  >", true, 0, 0, 0, 0},
      {"no con recorded, none now", "< con =  >", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // A list in the current format is needed: without it the reset would delete the title cache
    // before its header is looked at, and the flag would stay 0 in every row.
    Put("log_index_new.lst", kNewHead);
    if (c.con_present) Put("log_index_con.txt", "A=a\r\n");
    std::string header = std::string("# Title Cache Format ver.3.00 ( file = 7 ) ") + c.header;
    size_t at = header.find("CON");
    // The stamp can be taken only after the classification file has been written. The search is
    // case-sensitive, so it finds the placeholder and not the lower-case "con" of the mark.
    if (at != std::string::npos) header.replace(at, 3, File_Stamp(Log_Path("log_index_con.txt")));
    Put("log_index_cache.txt", header + "\r\nhost\\a.html\r\n");
    g_run.only_standard = c.s;
    g_run.only_jpg = c.g;
    g_run.rapid = c.r;
    Prepare();
    EXPECT_EQ(g_exist_check, c.expected);
  }
}

TEST_F(SavedListsTest, ExistenceCheckFlagIsNeverCleared) {
  // There is no title cache here, so the check returns at once and has to leave a flag set earlier
  // as it is.
  g_exist_check = 1;
  Put("log_index_new.lst", kNewHead);
  Prepare();
  EXPECT_EQ(g_exist_check, 1);
}

// ---- history limit from the classification file ----------------------------

TEST_F(SavedListsTest, HistoryLimitComesFromTheFirstAmpersandLine) {
  struct Case {
    const char* what;
    std::string con;  // empty: no file
    int expected;     // option L left 77
  };
  // For 70000 the value passes the maximum at the last digit, is held one above it and comes out
  // as 50000. The huge number is pulled back after each further digit: 50001 times 10 plus 9 is
  // 500019, far from overflow. In the last row the 255 characters fill one read, so the next one
  // starts at the ampersand. In "x &5" the first non-blank is x, so the line does not count.
  const std::vector<Case> cases = {
      {"no file", "", 77},
      {"no & line", "A=a\r\nx &5\r\n", 77},
      {"blanks after &", "A=a\r\n&   120\r\n", 120},
      {"blanks before &", "   & 30\r\n", 30},
      {"first & line wins", "&12\r\n& 99\r\n", 12},
      {"no digits", "&\r\n", 0},
      {"above the maximum", "& 70000\r\n", 50000},
      {"a huge number", "&99999999999999999999999\r\n", 50000},
      {"digits end at a non-digit", "&42x7\r\n", 42},
      {"a piece of a long line counts as a line", std::string(255, 'x') + "&9\r\n", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // A value that no row's file gives, so 77 at the end means that the limit was not touched.
    g_run.history_limit = 77;
    if (!c.con.empty()) Put("log_index_con.txt", c.con);
    Prepare();
    EXPECT_EQ(g_run.history_limit, c.expected);
  }
}

TEST_F(SavedListsTest, ClassificationLimitCutsTheRebuiltHistory) {
  // The limit must be read before the history is rebuilt. With 1, n1 fills it, n2 is dropped and
  // the old list is not entered, so no separator is written either.
  Put("log_index_con.txt", "&1\r\n");
  Put("log_index_new.lst", kNewHead + Entry("n1") + Entry("n2"));
  Put("log_index_old.lst", kOldHead + Entry("o1"));
  Run();
  EXPECT_EQ(Get("log_index_old.lst"), kOldHead + Entry("n1"));
}

// ---- entry lines ----------------------------------------------------------

TEST_F(SavedListsTest, EntryLinesAreWrittenInTextModeAfterTheHeader) {
  std::string stamp;
  Fs_File* f = nullptr;
  // Called directly because the Prepare helper closes the list, and entries have to be added while
  // it is open.
  ASSERT_EQ(Lists_Prepare(&stamp, &f), 1);
  // The trail byte has the value of a backslash, the separator in an entry line. New_List_Add
  // appends the parts as plain bytes, so the name must come out unchanged.
  const std::string so = Sjis("ソフト");  // trail bytes 0x5C
  // The stamp is longer than the 19 characters kept, so " 4711" is cut off; the second entry's
  // stamp is exactly that long.
  EXPECT_EQ(New_List_Add(f, "www.example.com\\dir a", "page b.html", "2003-05-01 12:00:00 4711"), 1);
  const std::string first = kNewHead + "www.example.com\\dir a\\page b.html 2003-05-01 12:00:00\r\n";
  New_List_Add(f, "host\\" + so, so + ".txt", "2003-05-02 01:02:03");
  Fs_Close(f);
  ASSERT_EQ(Lists_Finish(false), 1);
  EXPECT_EQ(Get("log_index_new.lst"), first + "host\\" + so + "\\" + so + ".txt 2003-05-02 01:02:03\r\n");
}

// ---- end of the run ------------------------------------------------------------

// A stopped or failed run leaves both lists, and the last-run stamp, as they
// were; a normal end puts both in place, the new list dated a second before
// the run began, and drops the backup.
TEST_F(SavedListsTest, OnlyANormalEndPutsTheListsInPlaceAndMovesTheStamp) {
  const std::string list = kNewHead + Entry("before"), history = kOldHead + Entry("older");
  for (bool aborted : {false, true}) {
    SCOPED_TRACE(aborted);
    Fresh();
    Put("log_index_new.lst", list);
    Put("log_index_old.lst", history);
    // Far from the run's own start time, so the checks below can tell an untouched list from a
    // newly dated one.
    Set_Mtime(Native("log_index_new.lst"), 1000000000);
    std::string stamp;
    Fs_File* f = nullptr;
    ASSERT_EQ(Lists_Prepare(&stamp, &f), 1);
    New_List_Add(f, "host", "after", "2003-05-02 01:02:03 1");
    Fs_Close(f);
    EXPECT_EQ(Lists_Finish(aborted), 1);
    // The lists found stay kept until the index is built and the run ends.
    EXPECT_EQ(Has("log_index_new.lst_prev"), !aborted);
    if (!aborted) {
      // The kept name is a link to the file the run found. Renaming the run list over the old name
      // leaves that file alone, so its content can still be read here.
      EXPECT_EQ(Get("log_index_new.lst_prev"), list);
      EXPECT_EQ(Lists_End(true), 1);
    }
    // The cache is listed although there is none: Keep_Previous makes an empty file for a missing
    // one, and Lists_End must remove that as well.
    for (const char* left : {"log_index_new.lst_old", "log_index_new.lst_run", "log_index_old.lst_run",
                             "log_index_new.lst_prev", "log_index_old.lst_prev", "log_index_cache.txt_prev"})
      EXPECT_FALSE(Has(left)) << left;
    if (aborted) {
      EXPECT_EQ(Get("log_index_new.lst"), list);
      EXPECT_EQ(Mtime(Native("log_index_new.lst")), 1000000000);
      EXPECT_EQ(Get("log_index_old.lst"), history);
    } else {
      EXPECT_EQ(Get("log_index_new.lst"), kNewHead + "host\\after 2003-05-02 01:02:03\r\n");
      // Lists_Finish dates the run list before the rename and Lists_End sets the same time again
      // after a harvest, since building the index may rewrite the list.
      EXPECT_EQ(Mtime(Native("log_index_new.lst")), kRunStart - 1);
      EXPECT_EQ(Get("log_index_old.lst"), kOldHead + Entry("before") + kDiv + Entry("older"));
    }
  }
}

// The reset of a list older than format 3 deletes it early; a stop brings
// it back from the backup, with its time. When that copy fails the backup
// stays for the next run.
TEST_F(SavedListsTest, AStopBringsBackAListTheResetDeleted) {
  const std::string old_format = "# New List Format ver.2.50\r\n" + Entry("a");
  for (bool copy_fails : {false, true}) {
    SCOPED_TRACE(copy_fails);
    Fresh();
    Put("log_index_new.lst", old_format);
    Set_Mtime(Native("log_index_new.lst"), 1000000000);
    Prepare();
    EXPECT_FALSE(Has("log_index_new.lst"));
    {
      // Held by pointer so that one loop body serves both rows. The inner block ends the fault
      // before the files are checked, and Prepare has made its backup before the fault exists.
      std::unique_ptr<Scoped_Fault> fault;
      if (copy_fails) fault = std::make_unique<Scoped_Fault>("copy", "\\log_index_new.lst");
      EXPECT_EQ(Lists_Finish(true), copy_fails ? 0 : 1);
    }
    EXPECT_EQ(Has("log_index_new.lst_old"), copy_fails);
    if (!copy_fails) {
      EXPECT_EQ(Get("log_index_new.lst"), old_format);
      // The list went to the backup and back, so both copies must keep the time; otherwise the
      // next run would take a wrong last-run stamp.
      EXPECT_EQ(Mtime(Native("log_index_new.lst")), 1000000000);
    }
  }
}

// What a run that died left is dropped or finished by the next one, which
// then adds one generation to the history, never the same one twice.
TEST_F(SavedListsTest, LeftoversOfARunThatDiedAreDroppedOrFinished) {
  const std::string list = kNewHead + Entry("n1"), history = kOldHead + Entry("o1");
  const std::string rebuilt = kOldHead + Entry("n1") + kDiv + Entry("o1");
  // Recovery goes by which files exist. A new run list means neither list was put in place, so
  // both run files go; a history run file alone means the new list already was, so the history
  // follows. A history scratch file counts only when the history is gone. A kept new list means
  // the index was being built: the kept files go back, and an empty kept file means there was
  // none, so the title cache is removed.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;  // besides the two lists
    std::string new_list, old_list;                        // in place at the start
    // The second field is the list that recovery settles on; it is checked through the backup
    // Lists_Prepare makes of it.
    std::string want_old, want_new_stamp_list;             // after the next run
  } cases[] = {
      {"died before its end: its lists go", {{"log_index_new.lst_run", kNewHead + Entry("x")},
                                            {"log_index_old.lst_run", kOldHead + Entry("partial")}},
       list, history, rebuilt, list},
      {"died after putting the new list in place: the history follows",
       {{"log_index_old.lst_run", rebuilt}}, kNewHead + Entry("n2"), history,
       kOldHead + Entry("n2") + kDiv + Entry("n1") + kDiv + Entry("o1"), kNewHead + Entry("n2")},
      {"a history rebuilt in place and left beside its list", {{"log_index_old.lst_", kOldHead}}, list, history,
       rebuilt, list},
      {"a history rebuilt in place whose list was already gone", {{"log_index_old.lst_", history}}, list, "",
       rebuilt, list},
      {"a list replaced early and left with its backup", {{"log_index_new.lst_old", list}},
       kNewHead + Entry("half"), history, rebuilt, list},
      {"died while its index was built: back to what it found (no title cache then)",
       {{"log_index_new.lst_prev", list}, {"log_index_old.lst_prev", history}, {"log_index_cache.txt_prev", ""},
        {"log_index_cache.txt", "made by the dead run"}},
       kNewHead + Entry("n2"), kOldHead + Entry("n1") + kDiv + Entry("o1"), rebuilt, list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Put("log_index_new.lst", c.new_list);
    if (!c.old_list.empty()) Put("log_index_old.lst", c.old_list);
    for (const auto& [name, bytes] : c.files) {
      Put(name, bytes);
      // The leftovers get another time than the list in place. Recovery compares size and time, so
      // the planted backup is seen to differ from the list and is put back.
      Set_Mtime(Native(name), 1000000000);
    }
    Set_Mtime(Native("log_index_new.lst"), 1100000000);
    Prepare();
    // The stamp of a list put back from its backup is the backup's.
    EXPECT_EQ(Get("log_index_new.lst_old"), c.want_new_stamp_list);
    ASSERT_EQ(Lists_Finish(false), 1);
    // Ends the run fully, so that the kept files of this run are gone too before the leftovers are
    // looked for.
    ASSERT_EQ(Lists_End(true), 1);
    EXPECT_EQ(Get("log_index_old.lst"), c.want_old);
    EXPECT_FALSE(Has("log_index_cache.txt"));  // only the dead run had made one
    for (const char* left : {"log_index_new.lst_run", "log_index_old.lst_run", "log_index_old.lst_",
                             "log_index_new.lst_prev", "log_index_old.lst_prev", "log_index_cache.txt_prev"})
      EXPECT_FALSE(Has(left)) << left;
  }
}

}  // namespace
