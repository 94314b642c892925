#include "base/archive_names.h"

#include "base/text.h"
#include "platform/codepage.h"

namespace {

// What a byte of an address is to the mapping: kept, a lead byte (kept
// with the byte after it), or mapped.
enum : unsigned char { kKeep = 0, kLeadByte = 1, kMapped = 2 };
struct Map_Table {
  unsigned char c[256];
  constexpr Map_Table() : c() {
    for (int b = 0x81; b <= 0x9F; ++b) c[b] = kLeadByte;
    for (int b = 0xE0; b <= 0xFC; ++b) c[b] = kLeadByte;
    for (char x : {'?', ':', ';', '|', '=', '%', ',', '&', '/'}) c[static_cast<unsigned char>(x)] = kMapped;
  }
};
constexpr Map_Table kMap;

}  // namespace

void Archive_Map_Chars(std::string_view r, Address_Text form, std::string* out) {
  bool flat = false;
  size_t n = r.size();
  out->reserve(out->size() + n);
  for (size_t i = 0; i < n; ++i) {
    // Bytes that stay, double-byte characters whole, go in runs.
    size_t run = i;
    while (run < n) {
      unsigned char k = kMap.c[static_cast<unsigned char>(r[run])];
      if (k == kKeep) {
        ++run;
      } else if (k == kLeadByte) {
        run += run + 1 < n ? 2 : 1;
      } else {
        break;
      }
    }
    out->append(r.data() + i, run - i);
    i = run;
    if (i >= n) break;
    switch (r[i]) {
      case '&':
        out->push_back('-');
        if (form == Address_Text::kPage &&
            (Str_Starts_Ci(r.substr(i + 1), "amp;") || Str_Starts_Ci(r.substr(i + 1), "#38;")))
          i += 4;
        break;
      case '/':
        if (!flat && i + 1 < n && r[i + 1] == '/') flat = true;
        out->push_back(flat ? '-' : '/');
        break;
      default:  // ? : ; | = % ,
        out->push_back('-');
        break;
    }
  }
}

bool Archive_Index_Name(std::string_view last) {
  return last.empty() || Str_Equal_Ci(last, "index.htm") || last == "INDEX.HTML";
}

void Archive_Saved_Path(std::string_view address, std::string* dir, std::string* name) {
  dir->clear();
  Archive_Map_Chars(address, Address_Text::kRaw, dir);
  long slash = Mb_Find_Last(*dir, '/');
  if (slash == kNotFound) {
    name->clear();  // a bare host
  } else {
    name->assign(*dir, static_cast<size_t>(slash) + 1);
    dir->resize(static_cast<size_t>(slash));
  }
  if (Archive_Index_Name(*name)) name->assign(kIndexHtml);
  Char_Replace(dir, '/', '\\');
}
