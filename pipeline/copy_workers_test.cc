// The copy loop with workers against the loop on its own: over a listing
// full of the cases where files depend on each other (one place named
// twice, a file where a folder must go, a page next to its "_new" name,
// older versions, names cut or refused, failing writes), both leave the
// same files, list and log; and so does either of them on a file system
// where no file can be written before it has a name.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/copy_loop.h"
#include "pipeline/protect.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

constexpr int64_t kCacheTime = 1100000000;
const char kHtml[] = "HTTP/1.1 200 OK  Content-Type: text/html";
const char kGif[] = "HTTP/1.1 200 OK  Content-Type: image/gif";

struct Outcome {
  std::map<std::string, std::string> files;  // relative path -> bytes, mtime
  std::string list, log;
  Copy_Counts counts;
  int saved = 0;
};

// Every file below the folder, with its bytes and write time (the lists at
// the top, written during the run, without it); folders by name alone.
void Walk(const std::string& root, const std::string& rel, std::map<std::string, std::string>* out) {
  DIR* d = opendir((root + rel).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string path = rel + "/" + n;
    struct stat st;
    if (lstat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      (*out)[path + "/"] = "";
      Walk(root, path, out);
    } else {
      std::string& what = (*out)[path] = Read_File(root + path);
      if (!rel.empty()) what += " @" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
  }
  closedir(d);
}

class CopyWorkersTest : public Run_Fixture {
 protected:
  Temp_Dir log2_dir{"lo2ミ"};  // as long as the first: names are cut alike
  Temp_Dir log3_dir{"lo3ミ"};
  Temp_Dir log4_dir{"lo4ミ"};
  std::string log2 = log2_dir.path(), log3 = log3_dir.path(), log4 = log4_dir.path();
  std::vector<std::string> folders{"AB12CD34", "ZZ99YY88"};
  std::string listing;

  void SetUp() override {
    Run_Fixture::SetUp();
    Fs_Set_Roots({log, log2, log3, log4, tmp, cache});
    Make_Dirs(cache + "/AB12CD34");
    Make_Dirs(cache + "/ZZ99YY88");
  }

  void Add(const std::string& address, const std::string& cache_name, const std::string& header, int folder = 0) {
    listing += "dir# = " + std::to_string(folder) + "\n\n\n   \n\nE\n\n G X\n    " + address + "\n" + cache_name + "\n";
    if (!header.empty()) listing += "  " + header + "  Content-Length: 12    ~U:user  \n\n   URL  \n";
  }
  void Cache_File(const std::string& name, const std::string& bytes, int64_t mtime = kCacheTime,
                  const std::string& folder = "AB12CD34") {
    Write_File(cache + "/" + folder + "/" + name, bytes);
    Set_Mtime(cache + "/" + folder + "/" + name, mtime);
  }

  void TearDown() override {
    Fs_Set_Unnamed_Files(true);
    Run_Fixture::TearDown();
  }

  Outcome Run_Into(const std::string& dir, int jobs, bool unnamed = true) {
    Fs_Set_Unnamed_Files(unnamed);
    Run_State_Reset();
    g_run.log_dir = dir;
    g_run.tmp_dir = tmp;
    g_run.cache_dir = cache;
    g_run.jobs = jobs;
    Log_Reset();
    g_log.last_blank = 0;
    Fs_File* text = Fs_Open(tmp + "\\CVN_index.txt", "wt");  // with CR LF line ends
    EXPECT_TRUE(text && Fs_Puts(text, listing) && Fs_Close(text));
    Fs_File* in = Fs_Open(tmp + "\\CVN_index.txt", "rt");
    Fs_File* out = Fs_Open(dir + "\\log_index_new.lst", "wt");
    EXPECT_TRUE(in && out);
    Outcome o;
    {
      // A device that fails for one of the files, whether it is written
      // beside its place or straight to it.
      Scoped_Fault fault([](const char* op, std::string_view path) {
        return std::string_view(op) == "copy" && (path.ends_with("\\full.gif_new") || path.ends_with("\\full.gif")) ? 1 : 0;
      });
      o.counts = Copy_Loop(in, out, folders, "");
    }
    Old_Map_Close(false);
    Fs_Close(in);
    Fs_Close(out);
    o.saved = g_run.saved_count;
    Walk(dir, "", &o.files);
    o.list = Read_File(dir + "/log_index_new.lst");
    for (const std::string& line : Log_Lines()) {
      std::string l = line;
      const std::string shown = Fs_Display(dir);
      for (size_t at; (at = l.find(shown)) != std::string::npos;) l.replace(at, shown.size(), "<LOG>");
      o.log += l + "\n";
    }
    return o;
  }
};

TEST_F(CopyWorkersTest, WorkersLeaveWhatTheLoopAloneLeaves) {
  int n = 0;
  auto name = [&] { return "f" + std::to_string(n++) + "[1].bin"; };
  // Plain files and pages over many folders.
  for (int i = 0; i < 120; ++i) {
    std::string c = name();
    Cache_File(c, std::string(100 + 37 * i, static_cast<char>('a' + i % 26)), kCacheTime + i, folders[i % 2]);
    Add("http://h" + std::to_string(i % 7) + "/d" + std::to_string(i % 5) + "/p" + std::to_string(i) + ".gif", c,
        kGif, i % 2);
  }
  for (int i = 0; i < 60; ++i) {
    std::string c = name();
    std::string page = i % 6 == 0 ? "<HTML><BODY>no title " + std::to_string(i) + "</BODY></HTML>\n"
                                   : "<HTML><TITLE>t" + std::to_string(i) + "</TITLE><A HREF=\"http://h1/d2/p" +
                                         std::to_string(i) + ".gif\">x</A><IMG SRC=\"/d3/\"></HTML>\n";
    Cache_File(c, page + std::string(static_cast<size_t>(i) * 997, ' '), kCacheTime + 1000 + i);
    Add("http://h" + std::to_string(i % 3) + "/pages/" + std::to_string(i % 4) + "/x" + std::to_string(i) + ".html",
        c, kHtml);
  }
  // One place named three times, with other bytes each time.
  for (int k = 0; k < 3; ++k) {
    std::string c = name();
    Cache_File(c, "version " + std::to_string(k % 2), kCacheTime + 2000 + k);
    Add("http://same/place/a.gif", c, kGif);
  }
  // A file where a later entry needs a folder, and the other way round.
  std::string c1 = name(), c2 = name(), c3 = name(), c4 = name();
  Cache_File(c1, "file at a");
  Cache_File(c2, "below a");
  Cache_File(c3, "below b");
  Cache_File(c4, "file at b");
  Add("http://clash/a", c1, kGif);
  Add("http://clash/a/x.gif", c2, kGif);
  Add("http://clash/b/x.gif", c3, kGif);
  Add("http://clash/b", c4, kGif);
  // A page next to an address named like its sibling.
  std::string c5 = name(), c6 = name();
  Cache_File(c5, "<HTML><TITLE>s</TITLE></HTML>\n");
  Cache_File(c6, "not a sibling");
  Add("http://sib/s.html", c5, kHtml);
  Add("http://sib/s.html_new", c6, kGif);
  Add("http://sib/s.html", c5, kHtml);
  // Names cut to fit and names refused, which log at once; a file gone;
  // a write that fails.
  std::string c7 = name(), c8 = name(), c9 = name();
  Cache_File(c7, "long");
  Cache_File(c8, "full");
  Cache_File(c9, "after");
  Add("http://long/" + std::string(40, 'd') + "/" + std::string(60, 'e') + "/" + std::string(150, 'n') + ".gif", c7,
      kGif);
  Add("http://unsafe/../x.gif", c7, kGif);
  Add("http://gone/x.gif", "missing[1].gif", kGif);
  // A folder where the cache file should be: passed over like a file gone.
  Make_Dirs(cache + "/AB12CD34/folder[1].gif");
  Add("http://folder/in/cache.gif", "folder[1].gif", kGif);
  Add("http://full/full.gif", c8, kGif);
  Add("http://after/x.gif", c9, kGif);
  // Older versions already in both archives: one equal, one different.
  for (const std::string& d : {log, log2, log3, log4}) {
    Make_Dirs(d + "/h1/d1");
    Write_File(d + "/h1/d1/p1.gif", std::string(137, 'b'));
    Set_Mtime(d + "/h1/d1/p1.gif", kCacheTime - 86400);
    Make_Dirs(d + "/h2/d2");
    Write_File(d + "/h2/d2/p2.gif", "older and other");
    Set_Mtime(d + "/h2/d2/p2.gif", kCacheTime - 86400);
  }

  Outcome alone = Run_Into(log, 1);
  EXPECT_GT(alone.saved, 180);
  EXPECT_EQ(alone.counts.failed, 1);
  EXPECT_NE(alone.log.find("... Error file not written !!"), std::string::npos) << alone.log;
  EXPECT_NE(alone.log.find("... Warning long file name !!"), std::string::npos) << alone.log;
  const struct {
    const char* name;
    const std::string& dir;
    int jobs;
    bool unnamed;
  } others[] = {{"workers", log2, 4, true}, {"loop, named files only", log3, 1, false},
                {"workers, named files only", log4, 4, false}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    Outcome o = Run_Into(other.dir, other.jobs, other.unnamed);
    EXPECT_EQ(o.saved, alone.saved);
    EXPECT_EQ(o.counts.shortened, alone.counts.shortened);
    EXPECT_EQ(o.counts.dropped, alone.counts.dropped);
    EXPECT_EQ(o.counts.failed, alone.counts.failed);
    EXPECT_EQ(o.list, alone.list);
    EXPECT_EQ(o.log, alone.log);
    // Every file with its bytes and times, every folder.
    EXPECT_EQ(o.files.size(), alone.files.size());
    for (const auto& [path, what] : alone.files) {
      auto it = o.files.find(path);
      if (it == o.files.end()) {
        ADD_FAILURE() << "missing: " << path;
        continue;
      }
      EXPECT_EQ(it->second, what) << path;
    }
    for (const auto& [path, what] : o.files)
      if (!alone.files.count(path)) ADD_FAILURE() << "extra: " << path;
  }
}

}  // namespace
