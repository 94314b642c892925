// Arbitrary bytes as a Wine registry file, read for the keys the probes
// use, for a key named by the input itself, and for their values.
//
// Build and run: see docs/fuzzing.md.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/wine_registry.h"
#include "tests/support/fuzz_scratch.h"

namespace {

std::string Scratch_File() { return Fuzz_Scratch_Dir("cvn_wine_reg_fuzz") + "/system.reg"; }

const char* const kKeys[] = {
    "Software\\Microsoft\\Internet Explorer",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    "software\\wine",
};
const char* const kValues[] = {"Version", "Cache", "", "MS Gothic (TrueType)", "a"};

void Read_Key(const std::string& file, std::string_view key) {
  Wine_Reg_Key k;
  if (!Wine_Reg_Open_File(file, key, &k)) {
    if (!k.values.empty()) std::abort();  // a missing key has no values
    return;
  }
  for (const char* name : kValues)
    if (const Wine_Reg_Value* v = Wine_Reg_Find_Value(k, name)) Wine_Reg_Is_String(*v);
  for (const Wine_Reg_Value& v : k.values)
    if (Wine_Reg_Find_Value(k, v.name) == nullptr) std::abort();  // every value can be found by its name
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = Scratch_File();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* key : kKeys) Read_Key(file, key);
  // The first bracketed name of the input as a key of its own.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t open = text.find('[');
  size_t close = open == std::string_view::npos ? open : text.find(']', open);
  if (close != std::string_view::npos && close - open < 512) Read_Key(file, text.substr(open + 1, close - open - 1));
  return 0;
}
