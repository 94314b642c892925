// Test kit for the index builder: a log and a temp directory of their own,
// files put in with archive paths, and the build's output read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "index/index_tables.h"
#include "platform/fs.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

class Test_Archive {
 public:
  Test_Archive() : dir_("archive") {
    Make_Dirs(dir_.Sub("log"));
    Make_Dirs(dir_.Sub("tmp"));
    Fs_Set_Roots({Log(), Tmp()});
    Run_State_Reset();
    g_run.log_dir = Log();
    g_run.tmp_dir = Tmp();
    g_run.japanese = 1;
    g_exist_check = 0;
    Log_Reset();
  }
  ~Test_Archive() {
    Fs_Set_Fault_Hook(nullptr);
    Fs_Set_Roots({});
    g_exist_check = 0;
  }
  std::string Log() const { return dir_.Sub("log"); }
  std::string Tmp() const { return dir_.Sub("tmp"); }
  // Native path of an archive path below the log directory ("host\a.html").
  std::string Native(std::string rel) const {
    for (char& c : rel)
      if (c == '\\') c = '/';
    return Log() + "/" + rel;
  }
  void Put(const std::string& rel, const std::string& bytes, int64_t mtime = 0) {
    std::string n = Native(rel);
    Make_Dirs(n.substr(0, n.rfind('/')));
    Write_File(n, bytes);
    if (mtime) Set_Mtime(n, mtime);
  }
  std::string Get(const std::string& rel) const { return Read_File(Native(rel)); }
  bool Has(const std::string& rel) const { return Exists(Native(rel)); }
  // The lines of a generated file, without their CR LF.
  std::vector<std::string> Lines(const std::string& rel) const {
    std::vector<std::string> out;
    std::string b = Get(rel);
    size_t at = 0;
    while (at < b.size()) {
      size_t e = b.find("\r\n", at);
      if (e == std::string::npos) e = b.size();
      out.push_back(b.substr(at, e - at));
      at = e + 2;
    }
    return out;
  }

 private:
  Temp_Dir dir_;
};

// An entry line of a list: path, blank, time.
inline std::string List_Line(const std::string& path, const std::string& time = "2003-05-01 12:00:00") {
  return path + " " + time + "\r\n";
}

// The records of one script data file, by array and item number (string
// values without their quotes, numbers as written).
struct Page_Records {
  int page_len = -1;
  std::map<std::string, std::map<int, std::string>> arrays;  // "E1" -> n -> value
  std::vector<int> htm, img;  // item numbers of the page's links, in order
};

inline Page_Records Read_Records(const std::string& html, const std::string& js) {
  Page_Records r;
  for (const char* kind : {"javascript:HTM(", "javascript:IMG("}) {
    std::vector<int>& out = kind[11] == 'H' ? r.htm : r.img;
    for (size_t at = html.find(kind); at != std::string::npos; at = html.find(kind, at + 1))
      out.push_back(std::atoi(html.c_str() + at + std::strlen(kind)));
  }
  size_t at = 0;
  while (at < js.size()) {
    size_t e = js.find("\r\n", at);
    if (e == std::string::npos) e = js.size();
    std::string line = js.substr(at, e - at);
    at = e + 2;
    if (line.compare(0, 9, "PAGE_LEN=") == 0) {
      r.page_len = std::atoi(line.c_str() + 9);
      continue;
    }
    size_t br = line.find('['), close = line.find("]=");
    if (br == std::string::npos || close == std::string::npos || line.back() != ';') continue;
    std::string value = line.substr(close + 2, line.size() - close - 3);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    r.arrays[line.substr(0, br)][std::atoi(line.c_str() + br + 1)] = value;
  }
  return r;
}

// Every link of the page has its records at its number, numbered 1, 2, ...
// per kind, and the data file holds no record without its link.
inline void Expect_Records_Match(const Page_Records& r, const std::string& what) {
  for (size_t i = 0; i < r.htm.size(); ++i) {
    EXPECT_EQ(r.htm[i], static_cast<int>(i) + 1) << what;
    for (const char* a : {"E1", "E2", "E3", "E4"})
      EXPECT_EQ(r.arrays.count(a) ? r.arrays.at(a).count(r.htm[i]) : 0u, 1u) << what << " " << a << "[" << r.htm[i] << "]";
  }
  for (size_t i = 0; i < r.img.size(); ++i) {
    EXPECT_EQ(r.img[i], static_cast<int>(i) + 1) << what;
    for (const char* a : {"D1", "D2", "D3", "D4", "D5"})
      EXPECT_EQ(r.arrays.count(a) ? r.arrays.at(a).count(r.img[i]) : 0u, 1u) << what << " " << a << "[" << r.img[i] << "]";
  }
  for (const char* a : {"E1", "E2", "E3", "E4"}) {
    if (r.arrays.count(a)) {
      EXPECT_EQ(r.arrays.at(a).size(), r.htm.size()) << what << " " << a;
    }
  }
  for (const char* a : {"D1", "D2", "D3", "D4", "D5"}) {
    if (r.arrays.count(a)) {
      EXPECT_EQ(r.arrays.at(a).size(), r.img.size()) << what << " " << a;
    }
  }
}
