// Arbitrary bytes as CVN.ini: loaded, saved back and loaded again. The
// three folder texts survive the round trip whenever they fit a line.
//
// Build and run: see docs/fuzzing.md.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/settings/settings_store.h"
#include "tests/support/fuzz_scratch.h"

namespace {

std::string Scratch_File() { return Fuzz_Scratch_Dir("cvn_settings_fuzz") + "/CVN.ini"; }

bool Fits(const std::string& text) {
  return text.size() < 250 && text.find('\r') == std::string::npos && text.compare(0, 3, "???") != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = Scratch_File();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Set_Settings_File(file);
  Load_Settings();
  Settings_Record first = g_settings;
  Settings_Ready();

  auto has = [&](char c) { return first.options.find(c) != std::string::npos; };
  Save_Settings(first.log_dir, first.tmp_dir, first.cache_dir, Option_Boxes{has('D'), has('S'), has('G'), has('R')});
  Load_Settings();
  const Settings_Record& again = g_settings;
  if (Fits(first.log_dir) && Fits(first.tmp_dir) && Fits(first.cache_dir)) {
    if (again.log_dir != first.log_dir || again.tmp_dir != first.tmp_dir || again.cache_dir != first.cache_dir)
      std::abort();
  }
  return 0;
}
