// Arbitrary saved-file lists, title cache, classification file and saved
// pages, through the list preparation (backup, stamp, version check with
// the log migration, reset, title-cache conditions, history limit, history
// rebuild), one entry line, and the end of the run, normal or stopped.
//
// Build and run: see docs/fuzzing.md.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/log_console.h"
#include "base/run_state.h"
#include "pipeline/saved_lists.h"
#include "platform/fs.h"
#include "tests/support/fuzz_scratch.h"

namespace fs = std::filesystem;

namespace {

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Make_Root() { return Fuzz_Scratch_Dir("cvn_lists_fuzz"); }

// Files of the log directory that the preparation reads, and pages the
// migration walks.
const char* const kFiles[] = {
    "log_index_new.lst", "log_index_old.lst", "log_index_cache.txt", "log_index_con.txt",
    "log_index_new.lst_old", "h/index.htm", "h/d/a.html", "h/index.html",
};
const char* const kOptions[] = {"", "I", "D", "ID", "CJ"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = Make_Root();
  const std::string log = root + "/log";
  std::error_code ec;
  fs::remove_all(log, ec);
  fs::create_directories(log + "/h/d");

  FuzzedDataProvider in(data, size);
  Run_State_Reset();
  Log_Reset();
  g_run.log_dir = log;
  g_run.options = kOptions[in.ConsumeIntegralInRange<size_t>(0, std::size(kOptions) - 1)];
  g_run.history_limit = in.ConsumeIntegralInRange<int>(0, 12);
  g_run.only_standard = in.ConsumeBool();
  Fs_Set_Roots({log});
  for (const char* name : kFiles) {
    if (!in.ConsumeBool()) continue;
    Put(log + "/" + name, in.ConsumeRandomLengthString(4096));
  }
  bool aborted = in.ConsumeBool();

  std::string stamp;
  Fs_File* list = nullptr;
  if (!Lists_Prepare(&stamp, &list)) return 0;
  New_List_Add(list, "h\\d", "x.gif", "2003-01-02 03:04:05 10");
  Fs_Close(list);
  Lists_Finish(aborted);
  return 0;
}
