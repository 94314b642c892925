#include "base/archive_names.h"

#include "base/text.h"
#include "platform/codepage.h"

void Archive_Map_Chars(std::string_view r, Address_Text form, std::string* out) {
  bool flat = false;
  for (size_t i = 0; i < r.size(); ++i) {
    char c = r[i];
    if (Is_Lead_Byte(static_cast<unsigned char>(c)) && i + 1 < r.size()) {
      out->push_back(c);
      out->push_back(r[++i]);
      continue;
    }
    switch (c) {
      case '?': case ':': case ';': case '|': case '=': case '%': case ',':
        out->push_back('-');
        break;
      case '&':
        out->push_back('-');
        if (form == Address_Text::kPage &&
            (Str_Starts_Ci(r.substr(i + 1), "amp;") || Str_Starts_Ci(r.substr(i + 1), "#38;")))
          i += 4;
        break;
      case '/':
        if (!flat && i + 1 < r.size() && r[i + 1] == '/') flat = true;
        out->push_back(flat ? '-' : '/');
        break;
      default:
        out->push_back(c);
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
