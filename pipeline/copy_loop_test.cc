/*
 * Drives Copy_Loop and Copy_Recover over real files in the fixture's folders and checks what they
 * leave behind. A test fills the cache and builds up the listing text; Run then writes that text
 * out, opens both lists and calls the loop. The checks compare the new list, the saved files and
 * their times, the log lines and the counters. Listing, folder table and g_run settings take
 * effect as they stand when Run is called. Stops are delivered by a pump hook that sets
 * g_abort_state. The last test needs no listing: it lays out a record and its siblings by hand and
 * calls Copy_Recover.
 */
#include <algorithm>
#include "pipeline/copy_loop.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

constexpr int64_t kCacheTime = 1100000000;
// Given to files that already stand in the log folder, so that they differ in time from the cache
// files. The expected -OLD names are formatted from it.
constexpr int64_t kOlder = 1046872029;

const char kHtml[] = "HTTP/1.1 200 OK  Content-Type: text/html";
const char kGif[] = "HTTP/1.1 200 OK  Content-Type: image/gif";
const char kPng[] = "HTTP/1.0 200 OK  Content-Type: image/png";

// The 19-character local time that follows the path in a list line. It is formatted at run time,
// so the expected texts hold in any time zone.
std::string Time19(int64_t t) { return Fs_Format_Local(t, "%Y-%m-%d %H:%M:%S"); }

// The set also holds "." and "..", so the expected sets must name them. A folder that cannot be
// opened gives an empty set.
std::set<std::string> Names_In(const std::string& native_dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(native_dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// A pump hook: the loop looks at g_abort_state before it takes an entry, so the entry in hand is
// still finished.
void Stop_Pump() { g_abort_state = 1; }

class CopyLoopTest : public Run_Fixture {
 protected:
  // The table that the "dir# = n" lines index: 0 and 1 are valid, 2 is the first number outside
  // it.
  std::vector<std::string> folders{"AB12CD34", "ZZ99YY88"};
  // Grows with each Add and is not emptied by Run; a test that runs the loop more than once has to
  // clear it itself.
  std::string listing;
  Copy_Counts counts;

  void SetUp() override {
    Run_Fixture::SetUp();
    g_log.last_blank = 0;  // as after the driver's banner: the next blank separator is written
  }

  // The lines the index reader renders for one URL record: the folder line,
  // noise from the numeric fields, the address, the cache file name and the
  // response header with its line breaks turned into blanks.
  void Add(const std::string& address, const std::string& cache_name, const std::string& header,
           int folder = 0) {
    // These are 11 lines, the address being the 10th and the cache name the 11th. The stop test
    // below counts lines, so a change here can move its expected results.
    listing += "dir# = " + std::to_string(folder) + "\n\n\n   \n\nE\n\n G X \n G X\n    " + address + "\n" +
               cache_name + "\n";
    // Three more lines, the header being the 12th of 14. An empty header leaves them out, as for
    // an entry that has none.
    if (!header.empty())
      listing += "  " + header + "  ETag: \"0969961ef57d01:0\"  Content-Length: 12    ~U:user  \n\n   URL  \n";
  }
  void Cache_File(const std::string& name, const std::string& bytes, int64_t mtime = kCacheTime,
                  const std::string& folder = "AB12CD34") {
    Write_File(cache + "/" + folder + "/" + name, bytes);
    // Set after the writing, which would otherwise leave the current time on the file. This time
    // becomes the stamp in the list and the time of the saved file.
    Set_Mtime(cache + "/" + folder + "/" + name, mtime);
  }
  // Runs the loop over the listing; the new list's text (CR LF removed).
  std::string Run(const std::string& last_run = "") {
    // The listing is kept with bare line feeds and gets its CR LF only here, so tests can append
    // to it and count its lines simply.
    std::string crlf;
    for (char c : listing) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Write_File(tmp + "/CVN_index.txt", crlf);
    // The Fs_ functions are given paths with a backslash, while the test helpers such as
    // Write_File take native ones with a slash; both name the same file.
    Fs_File* in = Fs_Open(tmp + "\\CVN_index.txt", "rt");
    Fs_File* out = Fs_Open(log + "\\log_index_new.lst", "wt");
    EXPECT_NE(in, nullptr);
    EXPECT_NE(out, nullptr);
    // An empty last_run stands for a first run, where age keeps no file out. The counts stay in
    // the fixture for the test to check after Run has returned.
    counts = Copy_Loop(in, out, folders, last_run);
    Fs_Close(in);
    Fs_Close(out);
    std::string text;
    for (char c : Read_File(log + "/log_index_new.lst"))
      if (c != '\r') text += c;
    return text;
  }
  std::string Line(const std::string& rel, int64_t t = kCacheTime) { return rel + " " + Time19(t) + "\n"; }
};

TEST_F(CopyLoopTest, NamingRulesTurnAddressesIntoLocalPaths) {
  const std::string po = Sjis("ポ");   // second byte 0x7C, a bar
  const std::string hyo = Sjis("表");  // second byte 0x5C, a backslash
  // The index cases have a folder each, since four of the five become index.html and would
  // otherwise land on one another. For the endings, "page.html" sent as a GIF loses 5 characters
  // and gains ".gif", and "download.exe" sent as a page becomes "download.html", while "tool.exe"
  // sent as an image keeps its name.
  struct Case {
    std::string address, header, saved;  // saved: '/'-separated below the log directory
  } cases[] = {
      {"http://host/dir/", kHtml, "host/dir/index.html"},
      {"http://host/d2/INDEX.HTM", kHtml, "host/d2/index.html"},
      {"http://host/d3/Index.html", kHtml, "host/d3/Index.html"},
      {"http://host/d4/INDEX.HTML", kHtml, "host/d4/index.html"},
      {"http://host/d5/index.Htm", kHtml, "host/d5/index.html"},
      {"http://host/cgi/find?q=a&b=c", kPng, "host/cgi/find-q-a-b-c"},
      {"http://host/go?to=ftp://other/x/y", kPng, "host/go-to-ftp---other-x-y"},
      {"http://host:8080/a.html", kHtml, "host-8080/a.html"},
      {"http://host/p/page.html?y", kHtml, "host/p/page.html"},
      {"http://host/p/PAGE.HTML?Y", kHtml, "host/p/PAGE.HTML"},
      {"http://host/p/page.html?", kHtml, "host/p/page.html-"},
      {"http://host/g/page.html", kGif, "host/g/page.gif"},
      {"http://host/g/pic.HTM", kGif, "host/g/pic.gif"},
      {"http://host/d/download.exe", kHtml, "host/d/download.html"},
      {"http://host/d/tool.exe", kPng, "host/d/tool.exe"},
      {"http://barehost", kHtml, "barehost/index.html"},
      {"http://host//x", kPng, "host--x/index.html"},
      {"http://host/x;y,z%20|w", kPng, "host/x-y-z-20-w"},
      {"https://secure/a.png", kPng, "secure/a.png"},
      {"Location: HTTP://Caps/B.png", kPng, "Caps/B.png"},
      {"http://host/" + po + ".png", kPng, "host/" + po + ".png"},
      {"http://host/" + hyo + "/a.png", kPng, "host/" + hyo + "/a.png"},
  };
  std::string expected_list;
  int i = 0;
  for (const auto& c : cases) {
    std::string name = "c" + std::to_string(i++) + "[1].bin";
    // The bytes name the cache file they came from, so a mix-up between two entries shows in the
    // content check.
    Cache_File(name, "bytes of " + name);
    Add(c.address, name, c.header);
    std::string rel = c.saved;
    // Byte by byte is enough in this direction, as 0x2F is never the second byte of a Shift-JIS
    // character. Turning backslashes into slashes would break the name with 0x5C in it.
    for (char& ch : rel)
      if (ch == '/') ch = '\\';
    expected_list += Line(rel);
  }
  std::string list = Run();
  // The names are numbered again from 0 so that each case meets the cache file written for it
  // above.
  i = 0;
  for (const auto& c : cases) {
    std::string name = "c" + std::to_string(i++) + "[1].bin";
    std::string saved = log + "/" + c.saved;
    ASSERT_TRUE(Exists(saved)) << c.address;
    // Pages may be rewritten; everything else is the cache file as it is.
    if (c.header != kHtml) {
      EXPECT_EQ(Read_File(saved), "bytes of " + name) << c.address;
    }
    // Holds for rewritten pages too: they get the cache file's time, not the time of the
    // rewriting.
    EXPECT_EQ(Mtime(saved), kCacheTime) << c.address;
  }
  EXPECT_EQ(list, expected_list);
  EXPECT_EQ(g_run.saved_count, static_cast<int>(std::size(cases)));
  EXPECT_EQ(counts.shortened, 0);
  EXPECT_EQ(counts.dropped, 0);
}

TEST_F(CopyLoopTest, OnlyTwoHundredResponsesAndWellFormedEntriesAreSaved) {
  // The skipped entries have their cache files as well, so it is the entry and not a missing file
  // that keeps them out.
  for (const char* n : {"r.htm", "n.gif", "ok.png", "doc.png", "low.png", "f.htm", "one.png"}) Cache_File(n, n);
  Cache_File("one.png", "from folder 1", kCacheTime, "ZZ99YY88");
  Add("http://host/r.html", "r.htm", "HTTP/1.1 302 Found  Location: http://host/s.html");
  Add("http://host/n.gif", "n.gif", "HTTP/1.1 304 Not Modified");
  Add("http://host/low.png", "low.png", "http/1.1 200 ok  Content-Type: image/png");
  Add("http://host/doc.png", "doc.png", "HTTP/1.1 200 Document follows");
  // A local file address, then an entry cut short by the next folder line.
  listing += "dir# = 0\n   file://C:\\page.html\nf.htm\n" + std::string(kHtml) + "\n";
  // The first folder line has no address after it, so the second must replace its number. Both
  // folders hold a one.png, and the bytes tell which was read.
  listing += "dir# = 0\n\nE\ndir# = 1\n  http://host/one.png\none.png\n" + std::string(kPng) + "\n";
  // Folder numbers outside the table.
  Add("http://host/x2.png", "ok.png", kPng, 2);
  Add("http://host/x32.png", "ok.png", kPng, 32);
  Add("http://host/x255.png", "ok.png", kPng, 255);
  // A good entry after the bad folder numbers shows that these spoil nothing that follows.
  Add("http://host/ok.png", "ok.png", kPng);
  std::string list = Run();
  EXPECT_EQ(list, Line("host\\doc.png") + Line("host\\one.png") + Line("host\\ok.png"));
  EXPECT_EQ(Names_In(log + "/host"), (std::set<std::string>{".", "..", "doc.png", "one.png", "ok.png"}));
  EXPECT_EQ(Read_File(log + "/host/one.png"), "from folder 1");
  EXPECT_TRUE(Log_Lines().empty());
}

TEST_F(CopyLoopTest, OnlyFilesStrictlyNewerThanThePreviousRunAreCopied) {
  Cache_File("old.png", "o", kCacheTime - 1);
  Cache_File("same.png", "s", kCacheTime);
  Cache_File("new.png", "n", kCacheTime + 1);
  Add("http://host/old.png", "old.png", kPng);
  Add("http://host/same.png", "same.png", kPng);
  Add("http://host/new.png", "new.png", kPng);
  Add("http://host/gone.png", "gone.png", kPng);  // listed, but no longer in the cache
  // A stamp that is not empty makes the loop compare times. This one has more text after its 19
  // characters, and a cache file of that same second must still not count as newer.
  std::string list = Run(Time19(kCacheTime) + " 4711");
  EXPECT_EQ(list, Line("host\\new.png", kCacheTime + 1));
  EXPECT_FALSE(Exists(log + "/host/same.png"));
  EXPECT_FALSE(Exists(log + "/host/old.png"));
  EXPECT_EQ(g_run.saved_count, 1);
}

TEST_F(CopyLoopTest, FtpEntriesNeedNoHeaderAndAreNeverRewritten) {
  const std::string page = "<HTML><TITLE>t</TITLE><A HREF=\"http://ftphost/x.html\">x</A></HTML>\n";
  Cache_File("readme[1].html", page);
  Cache_File("q[1].html", page);
  Cache_File("a.png", "png");
  // The page links to this very host, yet it must come out byte for byte: without a header,
  // Classify clears both flags that lead to rewriting.
  g_run.special_host = "ftphost";
  listing += "dir# = 0\n\nE\n   ftp://ftphost/pub/readme.html\nreadme[1].html\n";
  // The entry before this one has no header and is ended by this folder line. Text after the
  // blanks is not part of the cache name, and the lone "?" becomes "-" as it does for http.
  listing += "dir# = 0\n   ftp://ftphost/pub/q.html?\nq[1].html   trailing\n";
  Add("http://host/a.png", "a.png", kPng);
  std::string list = Run();
  EXPECT_EQ(list, Line("ftphost\\pub\\readme.html") + Line("ftphost\\pub\\q.html-") + Line("host\\a.png"));
  EXPECT_EQ(Read_File(log + "/ftphost/pub/readme.html"), page);
  EXPECT_EQ(Read_File(log + "/ftphost/pub/q.html-"), page);
  EXPECT_TRUE(Log_Lines().empty());
}

TEST_F(CopyLoopTest, FirstPageOfTheRunIsPrecededByABlankLine) {
  Cache_File("p1.htm", "<HTML><TITLE>1</TITLE></HTML>\n");
  Cache_File("p2.htm", "<HTML><TITLE>2</TITLE></HTML>\n");
  Cache_File("s.js", "var a;\n");
  Cache_File("i.png", "png");
  Add("http://host/p1.html", "p1.htm", kHtml);
  Add("http://host/i.png", "i.png", kPng);
  Add("http://host/s.js", "s.js", "HTTP/1.1 200 OK  content-type:application/x-javascript");
  Add("http://host/p2.html?y", "p2.htm", kHtml);
  Run();
  // The script is listed like a page because Classify treats a script type as one, even with the
  // header field in lower case and no blank after its colon. The image is saved without a log
  // line.
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{"", "host/p1.html", "host/s.js", "host/p2.html"}));
}

TEST_F(CopyLoopTest, OverLongNamesAreShortenedToExactlyTheLimitOrDropped) {
  // room = 200 - (log directory + directory part + 2).
  auto dir_for_room = [&](int room) {
    // The 2 stands for the backslashes before and after the directory part; "host/" takes 5 of the
    // remaining length and the filler the rest.
    size_t len = 200 - 2 - static_cast<size_t>(room) - log.size();
    return "host/" + std::string(len - 5, 'd');
  };
  // The suffix is "-cut" and 12 digits, 16 bytes, and Shorten_Name wants more than 16 bytes of
  // room beyond it. So 28 and 32 are dropped, and 33 is the smallest room that passes.
  std::string dropped_dir = dir_for_room(28), edge_dir = dir_for_room(32), cut_dir = dir_for_room(33);
  std::string name40 = std::string(35, 'n') + ".html";
  std::string name60 = std::string(55, 'm') + ".html";
  Cache_File("drop.bin", "d");
  Cache_File("edge.bin", "e");
  Cache_File("cut.bin", "c");
  Add("http://" + dropped_dir + "/" + name40, "drop.bin", kPng);
  Add("http://" + edge_dir + "/" + name60, "edge.bin", kPng);
  Add("http://" + cut_dir + "/" + name60, "cut.bin", kPng);
  std::string list = Run();

  // Room 33 less the 16 of the suffix keeps 17 bytes of the name. The ending ".html" is cut off
  // with the rest, and the 17 + 16 bytes fill the path to its limit.
  std::string cut_name = std::string(17, 'm') + "-cut" + Fs_Format_Local(kCacheTime, "%y%m%d%H%M%S");
  std::string saved = log + "/" + cut_dir + "/" + cut_name;
  EXPECT_EQ(saved.size(), 200u);
  EXPECT_EQ(Read_File(saved), "c");
  std::string rel = cut_dir + "/" + cut_name;
  for (char& ch : rel)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(list, Line(rel));
  EXPECT_EQ(counts.dropped, 2);
  EXPECT_EQ(counts.shortened, 1);
  // The name is judged before any folder is made, so a dropped entry leaves no empty folder
  // behind.
  EXPECT_FALSE(Exists(log + "/" + dropped_dir));
  // Each message asks for a blank line before it and writes one after it, yet a single one stands
  // between two messages: the separator is not written after a line that is already blank.
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{"", "... Error long file name !!", dropped_dir + "/" + name40, "",
                                    "... Error long file name !!", edge_dir + "/" + name60, "",
                                    "... Warning long file name !!", cut_dir + "/" + name60, ""}));
}

TEST_F(CopyLoopTest, ShorteningNeverSplitsADoubleByteCharacter) {
  size_t len = 200 - 2 - 33 - log.size();  // room 33: 17 bytes of the name are kept
  std::string dir = "host/" + std::string(len - 5, 'd');
  std::string a = Sjis("ア");
  std::string name = "xx" + a + a + a + a + a + a + a + a + a + a + a + a + a + a + a + a + ".txt";
  Cache_File("k.bin", "k");
  Add("http://" + dir + "/" + name, "k.bin", kPng);
  Run();
  // "xx" and seven characters of two bytes make 16. An eighth would end at byte 18, past the 17
  // that may be kept, so the path stays one byte short of the limit.
  std::string cut_name = "xx" + a + a + a + a + a + a + a + "-cut" + Fs_Format_Local(kCacheTime, "%y%m%d%H%M%S");
  EXPECT_EQ(Read_File(log + "/" + dir + "/" + cut_name), "k");
  EXPECT_EQ(counts.shortened, 1);
}

TEST_F(CopyLoopTest, OverLongCachePathIsDroppedAndLogged) {
  // The 10 are the eight letters of the folder name and two separators. A cache path of 200 is
  // already too long, while a local path of 200 is still allowed. No cache file is written, as the
  // length alone decides.
  std::string cache_name = std::string(200 - cache.size() - 10, 'c');  // cache path of exactly 200
  Add("http://host/long.png", cache_name, kPng);
  Run();
  EXPECT_EQ(counts.dropped, 1);
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{"... Error long cache file name !!", cache_name, ""}));
}

TEST_F(CopyLoopTest, HostileAddressesAndCacheNamesNeverLeaveTheirFolders) {
  Cache_File("x.gif", "x");
  const std::string hostile[] = {
      "http://host/../x.gif",       "http://../../etc/x.gif",           "http://host/./a.gif",
      "http://host\\..\\..\\x.gif", "http://host/a\\..\\..\\..\\x.gif", "http:///abs/x.gif",
      "http://host/..",             "http://./x.gif",                   "http://host/dir\\/x.gif",
  };
  std::vector<std::string> expected_log;
  for (const auto& address : hostile) {
    Add(address, "x.gif", kGif);
    expected_log.push_back("... Warning unsafe file name !!");
    expected_log.push_back(address.substr(7));
  }
  // Cache folder and file names that would read outside the cache folder.
  Write_File(cache + "/secret.gif", "outside the cache folder");
  // AB12CD34 is number 1 from here on. Run passes the table as it is then, so number 0 is ".." for
  // the addresses added above as well.
  folders = {"..", "AB12CD34"};
  Add("http://host/s1.gif", "secret.gif", kGif, 0);
  Add("http://host/s2.gif", "..\\secret.gif", kGif, 1);
  Add("http://host/s3.gif", "../secret.gif", kGif, 1);
  // Names the file system refuses: the copy fails, the entry is skipped.
  Add("http://host/a*b.gif", "x.gif", kGif, 1);
  Add("http://host/q\"x.gif", "x.gif", kGif, 1);
  Add("http://host/<x>.gif", "x.gif", kGif, 1);
  // Taken before the run, so that a file written above the log folder would show as a difference
  // afterwards.
  auto above_log = Names_In(log + "/..");
  std::string list = Run();
  EXPECT_EQ(list, "");
  EXPECT_EQ(g_run.saved_count, 0);
  // The host folder is there because it is made before the refused names are tried. No
  // log_index_copy.tmp remains from the loop's record.
  EXPECT_EQ(Names_In(log), (std::set<std::string>{".", "..", "host", "log_index_new.lst"}));
  EXPECT_EQ(Names_In(log + "/host"), (std::set<std::string>{".", ".."}));
  EXPECT_EQ(Names_In(log + "/.."), above_log);
  // Neither the bad cache names nor the names the file system refuses add a line; only the unsafe
  // addresses are reported.
  EXPECT_EQ(Log_Lines(), expected_log);
}

TEST_F(CopyLoopTest, ChangedFilesAreProtectedAndUnchangedOnesReplaced) {
  Write_File(log + "/host/a.gif", "GIF old");
  Set_Mtime(log + "/host/a.gif", kOlder);
  Write_File(log + "/host/b.gif", "GIF same");
  Set_Mtime(log + "/host/b.gif", kOlder);
  Cache_File("a.gif", "GIF new");
  Cache_File("b.gif", "GIF same");
  Add("http://host/a.gif", "a.gif", kGif);
  Add("http://host/b.gif", "b.gif", kGif);
  std::string list = Run();
  // The name carries the older file's own time, not that of the version that takes its place.
  std::string old_a = "a-OLD" + Fs_Format_Local(kOlder, "%y%m%d%H%M%S") + ".gif";
  EXPECT_EQ(Names_In(log + "/host"), (std::set<std::string>{".", "..", "a.gif", old_a, "b.gif"}));
  EXPECT_EQ(Read_File(log + "/host/" + old_a), "GIF old");
  EXPECT_EQ(Read_File(log + "/host/a.gif"), "GIF new");
  EXPECT_EQ(list, Line("host\\a.gif") + Line("host\\b.gif"));
  EXPECT_EQ(g_run.saved_count, 1);  // the unchanged image does not count
  ASSERT_EQ(g_run.old_map.size(), 2u);
  // For a changed file the map leads to the -OLD name with the old time; for an unchanged one it
  // keeps the name and gives the new time.
  EXPECT_EQ(g_run.old_map[0].replacement, "host\\" + old_a + " " + Time19(kOlder));
  EXPECT_EQ(g_run.old_map[1].replacement, "host\\b.gif " + Time19(kCacheTime));
}

TEST_F(CopyLoopTest, DeleteModeOverwritesWithoutOldFiles) {
  // With this set, a changed file is replaced at its place: no -OLD file appears and the map stays
  // empty, but the file still counts as saved.
  g_run.old_delete = 1;
  Write_File(log + "/host/a.gif", "GIF old");
  Set_Mtime(log + "/host/a.gif", kOlder);
  Cache_File("a.gif", "GIF new");
  Add("http://host/a.gif", "a.gif", kGif);
  Run();
  EXPECT_EQ(Names_In(log + "/host"), (std::set<std::string>{".", "..", "a.gif"}));
  EXPECT_EQ(Read_File(log + "/host/a.gif"), "GIF new");
  EXPECT_TRUE(g_run.old_map.empty());
  EXPECT_EQ(g_run.saved_count, 1);
}

TEST_F(CopyLoopTest, FailedMoveToTheOldNameSkipsTheEntryAndKeepsTheOlderFile) {
  // The very name m.gif would be moved to, occupied beforehand, so the older version cannot go
  // aside. Place then deletes the new sibling and returns before the list line and the count, and
  // the loop goes on with n.gif.
  std::string blocker = "m-OLD" + Fs_Format_Local(kOlder, "%y%m%d%H%M%S") + ".gif";
  Write_File(log + "/host/m.gif", "older version");
  Set_Mtime(log + "/host/m.gif", kOlder);
  Write_File(log + "/host/" + blocker, "an earlier OLD file");
  Cache_File("m.gif", "newest");
  Cache_File("n.gif", "next");
  Add("http://host/m.gif", "m.gif", kGif);
  Add("http://host/n.gif", "n.gif", kGif);
  std::string list = Run();
  EXPECT_EQ(Read_File(log + "/host/m.gif"), "older version");
  EXPECT_EQ(Read_File(log + "/host/" + blocker), "an earlier OLD file");
  EXPECT_EQ(list, Line("host\\n.gif"));
  EXPECT_EQ(g_run.saved_count, 1);
  EXPECT_TRUE(g_run.old_map.empty());
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{"... Error OLD file not moved !!", Fs_Display(log + "\\host\\m.gif")}));
}

TEST_F(CopyLoopTest, AFolderOfTheSameNameIsNeitherMovedNorOverwritten) {
  Write_File(log + "/host/a/page.html", "page below");
  Cache_File("a.bin", "file a");
  Add("http://host/a", "a.bin", kPng);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Read_File(log + "/host/a/page.html"), "page below");
  // No "a_new" beside the folder: the sibling written for the file is removed when it cannot be
  // put in place.
  EXPECT_EQ(Names_In(log + "/host"), (std::set<std::string>{".", "..", "a"}));
  EXPECT_EQ(g_run.saved_count, 0);
}

TEST_F(CopyLoopTest, StopEndsTheLoopAfterTheFileInHand) {
  Cache_File("p.htm", "<HTML><TITLE>p</TITLE></HTML>\n");
  Cache_File("q.png", "q");
  Add("http://host/p.html", "p.htm", kHtml);  // its log line pumps and delivers Stop
  Add("http://host/q.png", "q.png", kPng);
  Set_Pump_Hook(Stop_Pump);
  std::string list = Run();
  // The page is in the list because Place adds its line before it logs the address, and the Stop
  // comes with that logging.
  EXPECT_EQ(list, Line("host\\p.html"));
  EXPECT_TRUE(Exists(log + "/host/p.html"));
  EXPECT_FALSE(Exists(log + "/host/q.png"));
}

// The listing is read ahead of the copying; a Stop still ends the loop at
// the line where the pump delivered it. The entries run across many of the
// reader's batches (by entries and by lines); the Stop comes at a pump far
// into the listing, and only the entries whose lines all came before it are
// saved.
int g_stop_at_pump = 0, g_pumps_seen = 0;
// Tests for equality and goes on counting, so a pump after the Stop would show in g_pumps_seen.
void Stop_At_Pump() {
  if (++g_pumps_seen == g_stop_at_pump) g_abort_state = 1;
}

TEST_F(CopyLoopTest, AStopAtAPumpFarIntoTheListingSavesJustTheEntriesBeforeIt) {
  for (int pump : {1, 40, 90}) {
    SCOPED_TRACE(pump);
    // Files of the pass before would otherwise be older versions at their places in this one.
    Shell("rm -rf " + Q(log + "/host"));
    listing.clear();
    std::string want;
    long stop_line = 1000L * pump;
    // 700 entries of 14 lines, 100 gaps of 1000 and 600 of 3 make 111600 lines, enough to reach
    // the 90th pump. Images add no log lines, which could pump as well and upset the count.
    for (int i = 0; i < 700; ++i) {
      std::string name = "f" + std::to_string(i) + ".png";
      // The cache files outlast the passes, so the first one writes them for all three.
      if (pump == 1) Cache_File(name, "x");
      Add("http://host/" + name, name, kPng);
      // The header is the line before the last two of the entry.
      long header_line = static_cast<long>(std::count(listing.begin(), listing.end(), '\n')) - 2;
      if (header_line < stop_line) want += Line("host\\" + name);
      // Runs of empty lines as an index of dropped records has them.
      listing.append(static_cast<size_t>(i % 7 == 0 ? 1000 : 3), '\n');
    }
    g_abort_state = 0;
    g_pumps_seen = 0;
    g_stop_at_pump = pump;
    Set_Pump_Hook(Stop_At_Pump);
    EXPECT_EQ(Run(), want);
    EXPECT_EQ(g_pumps_seen, pump);
    Set_Pump_Hook(nullptr);
    g_abort_state = 0;
  }
}

TEST_F(CopyLoopTest, PumpsOncePerThousandLines) {
  for (int i = 0; i < 2500; ++i) listing += "noise\n";
  Count_Pumps();
  Run();
  EXPECT_EQ(pumps, 2);
}

}  // namespace

namespace {

// What a run that died left of the file it was saving: a whole sibling on
// its way ("p") goes into an empty place; any other, and one being written
// ("w"), is dropped; a record that names a place outside the log directory
// changes nothing.
TEST_F(CopyLoopTest, TheFileARunThatDiedWasSavingIsFinishedOrDropped) {
  struct Case {
    const char* what;
    const char* mark;
    bool place_there;
    const char* want_place;  // "" : none
    // Stands for both files beside the place, "_new" and "_new_", which are removed or left
    // together.
    bool sibling_left;
  } cases[] = {
      {"whole, place empty", "p h\\a.gif", false, "new", false},
      {"whole, place taken", "p h\\a.gif", true, "old", false},
      {"being written, place empty", "w h\\a.gif", false, "", false},
      {"a place outside the log directory", "p h\\..\\..\\a.gif", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shell("rm -rf " + Q(log + "/h"));
    Make_Dirs(log + "/h");
    if (c.place_there) Write_File(log + "/h/a.gif", "old");
    Write_File(log + "/h/a.gif_new", "new");
    Write_File(log + "/h/a.gif_new_", "head");
    std::string mark = std::string(c.mark) + "\n";
    // The record is padded with zero bytes behind its line; Recover_Mark reads no further than the
    // line feed. "p h\a.gif" has it at index 9, which gives the 7 characters "h\a.gif" from index
    // 2 on.
    mark.resize(1024, '\0');
    Write_File(log + "/log_index_copy.tmp", mark);
    Copy_Recover();
    // The record goes in the last case too, where its path is turned down and the files are left
    // alone; otherwise the next run would meet it again.
    EXPECT_FALSE(Exists(log + "/log_index_copy.tmp"));
    EXPECT_EQ(Exists(log + "/h/a.gif") ? Read_File(log + "/h/a.gif") : "", c.want_place);
    EXPECT_EQ(Exists(log + "/h/a.gif_new"), c.sibling_left);
    EXPECT_EQ(Exists(log + "/h/a.gif_new_"), c.sibling_left);
  }
}

}  // namespace
