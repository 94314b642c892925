// Arbitrary bytes as index.dat, through the whole harvest path: the
// listing, the folder table, the redirect scan and the copy loop, run twice
// over the same listing (the second time every saved file is there already,
// so the old-version protection and the comparisons run too).
//
// The cache folders the index names are made, and every name that follows
// an address line of the listing gets a small cache file in each of them,
// so the copy loop finds real files whatever names the input uses.
//
// Build and run: see docs/fuzzing.md.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/copy_loop.h"
#include "pipeline/index_reader.h"
#include "pipeline/protect.h"
#include "platform/fs.h"
#include "tests/support/fuzz_scratch.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  std::string root, cache, log, tmp;
  Scratch() {
    root = Fuzz_Scratch_Dir("cvn_index_copy_fuzz");
    cache = root + "/cache";
    log = root + "/log";
    tmp = root + "/tmp";
  }
};

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr char kPage[] =
    "<HTML><HEAD><TITLE>t</TITLE><BASE HREF=\"http://h/b/\"></HEAD>\n"
    "<A HREF=\"/x/y.html\">a</A><IMG SRC=\"../p.gif\"><A HREF=\"http://h/r\">r</A>\n</HTML>\n";

// Cache files for the names that follow an address line (at most 16, in
// the first 4 folders: enough to reach every step, few enough to be quick).
void Make_Cache_Files(const std::string& listing, const std::vector<std::string>& folders, const Scratch& s) {
  std::vector<std::string> names;
  size_t at = 0;
  bool after_address = false;
  while (at < listing.size() && names.size() < 16) {
    size_t end = listing.find("\r\n", at);
    if (end == std::string::npos) end = listing.size();
    std::string_view line(listing.data() + at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    if (after_address) {
      size_t b = line.find_first_not_of(' ');
      if (b != std::string_view::npos) {
        std::string name(line.substr(b, line.find(' ', b) - b));
        if (Cache_Name_Safe(name) && name.size() < 100) names.push_back(name);
      }
    }
    after_address = line.find("://") != std::string_view::npos;
  }
  for (size_t i = 0; i < folders.size() && i < 4; ++i) {
    if (!Cache_Name_Safe(folders[i])) continue;
    std::string dir = s.cache + "/" + folders[i];
    std::error_code ec;
    fs::create_directory(dir, ec);
    for (size_t k = 0; k < names.size(); ++k)
      Put(dir + "/" + names[k], (k + i) % 2 ? std::string_view(kPage) : std::string_view("GIF89a\0\1", 8));
  }
}

void Copy_Pass(const std::string& listing_path, const std::vector<std::string>& folders, const std::string& last) {
  Fs_File* listing = Fs_Open(listing_path, "rt");
  Fs_File* list = Fs_Open(g_run.log_dir + "\\log_index_new.lst", "wt");
  if (!listing || !list) std::abort();
  Copy_Loop(listing, list, folders, last);
  Fs_Close(listing);
  Fs_Close(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch s;
  std::error_code ec;
  fs::remove_all(s.cache, ec);
  fs::remove_all(s.log, ec);
  fs::create_directory(s.cache);
  fs::create_directory(s.log);
  fs::create_directory(s.tmp, ec);
  Put(s.cache + "/index.dat", std::string_view(reinterpret_cast<const char*>(data), size));

  Run_State_Reset();
  Log_Reset();
  g_run.log_dir = s.log;
  g_run.tmp_dir = s.tmp;
  g_run.cache_dir = s.cache;
  g_run.special_host = "h";
  Fs_Set_Roots({s.log, s.tmp, s.cache});

  std::string listing_path = s.tmp + "\\CVN_index.txt";
  std::vector<std::string> folders;
  {
    Raw_Index raw;
    if (!Index_Convert(s.cache + "\\index.dat", listing_path, &raw)) std::abort();
    if (Folder_Table_Read(raw.bytes, &folders) < 0) return 0;
    Redirect_Scan(raw.bytes);
  }
  std::ifstream in(s.tmp + "/CVN_index.txt", std::ios::binary);
  std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Make_Cache_Files(listing, folders, s);

  Copy_Pass(listing_path, folders, "");
  Copy_Pass(listing_path, folders, "");
  Old_Map_Close(true);

  // Nothing is written beside the three folders.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(s.root)) {
    (void)e;
    ++entries;
  }
  if (entries != 3) std::abort();
  return 0;
}
