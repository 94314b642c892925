// End to end: a hostile cache (names that climb out of their folders, refused
// characters, a damaged index) never makes the command line write outside
// the log directory or read outside the cache directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/index_image.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace fs = std::filesystem;

namespace {

struct Record {
  int folder;
  std::string url, file, header;
};

// An index.dat of the browser's layout: the folder table, then from the
// first block on the URL records.
std::string Make_Index(const std::vector<std::string>& folders, const std::vector<Record>& records) {
  std::string b(kImgDataStart, '\0');
  Img_Header(b, folders);
  std::string rec;
  for (const Record& r : records) {
    Img_Url_Record(&rec, r.folder, r.url, r.file, r.header);
    b += rec;
  }
  return b;
}

const char kHtml[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
const char kGif[] = "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\n";

class HostileCacheTest : public ::testing::Test {
 protected:
  Temp_Dir work{"hostileミ"};
  std::string log = work.Sub("area/log"), tmp = work.Sub("area/tmp"), cache = work.Sub("area/cache");
  void SetUp() override {
    Make_Dirs(log);
    Make_Dirs(tmp);
    Make_Dirs(cache + "/SAFE0001");
    Write_File(cache + "/SAFE0001/page[1].htm", "<HTML><TITLE>t</TITLE><A HREF=\"/x.html\">x</A></HTML>\n");
    Write_File(cache + "/SAFE0001/pic[1].gif", "GIF89a");
    // Bait outside the cache directory that a climbing name would reach.
    Write_File(work.Sub("area/secret.txt"), "secret");
  }
  int Run() {
    return Run_Cli(Cli_Harvest{work.Sub("CVN.ini"), log, tmp, cache, work.Sub("out.txt")});
  }
  std::string Output() { return Read_File(work.Sub("out.txt")); }
  // Every file below the work folder that is not below the log, temp or
  // cache folder (the bait and the settings/output files aside).
  std::vector<std::string> Strays() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(work.path())) {
      std::string p = e.path().string();
      if (p.rfind(log, 0) == 0 || p.rfind(tmp, 0) == 0 || p.rfind(cache, 0) == 0) continue;
      if (e.is_directory()) continue;
      std::string name = e.path().filename().string();
      if (name == "secret.txt" || name == "out.txt" || name == "CVN.ini") continue;
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(HostileCacheTest, ClimbingAndRefusedNamesStayInsideTheirFolders) {
  std::vector<Record> records = {
      {0, "http://good.test/page.html", "page[1].htm", kHtml},
      {0, "http://good.test/../../../escape.html", "page[1].htm", kHtml},
      {0, "http://good.test/a/./b.gif", "pic[1].gif", kGif},
      {0, "http://../x.gif", "pic[1].gif", kGif},
      {0, "http://good.test/ok.gif", "../../secret.txt", kGif},
      {1, "http://good.test/via-folder.gif", "secret.txt", kGif},
      {0, "http://good.test/star*.gif", "pic[1].gif", kGif},
      {0, "http://good.test/quote\".gif", "pic[1].gif", kGif},
      {0, "http://good.test/pic.gif", "pic[1].gif", kGif},
  };
  Write_File(cache + "/index.dat", Make_Index({"SAFE0001", ".."}, records));
  ASSERT_EQ(Run(), 0) << Output();
  EXPECT_TRUE(Strays().empty()) << Strays()[0] << "\n" << Output();
  // The good entries are there; nothing read from outside the cache was.
  EXPECT_TRUE(Exists(log + "/good.test/page.html")) << Output();
  EXPECT_TRUE(Exists(log + "/good.test/pic.gif"));
  for (const auto& e : fs::recursive_directory_iterator(log)) {
    if (e.is_regular_file()) {
      EXPECT_NE(Read_File(e.path().string()), "secret") << e.path();
    }
    EXPECT_EQ(e.path().filename().string().find('*'), std::string::npos);
  }
  EXPECT_NE(Output().find("... Warning unsafe file name !!"), std::string::npos) << Output();
}

TEST_F(HostileCacheTest, DamagedIndexesNeverCrashTheRun) {
  std::string good = Make_Index({"SAFE0001"}, {{0, "http://good.test/pic.gif", "pic[1].gif", kGif}});
  // Cut anywhere, and with its counts and offsets overwritten.
  std::vector<std::string> damaged;
  for (size_t cut : {size_t{0}, size_t{1}, size_t{0x49}, size_t{0x4000}, good.size() - 7}) damaged.push_back(good.substr(0, cut));
  std::string big_count = good;
  big_count[0x48] = static_cast<char>(0xFF);
  damaged.push_back(big_count);
  std::string wild = good;
  for (size_t at = 0x4000; at < wild.size(); at += 4) wild[at] = '\xFF';
  wild.replace(0x4000 + 128, 4, "REDR");
  damaged.push_back(wild);
  for (size_t i = 0; i < damaged.size(); ++i) {
    Write_File(cache + "/index.dat", damaged[i]);
    int rc = Run();
    EXPECT_TRUE(rc == 0 || rc == 1) << i << ": " << rc << "\n" << Output();
    EXPECT_TRUE(Strays().empty()) << i;
  }
}

}  // namespace
