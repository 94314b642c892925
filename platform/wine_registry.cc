#include "platform/wine_registry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/fs.h"

namespace {

bool Is_Hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned Hex_Val(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}
bool Is_Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

void Put_Utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Collects UTF-16 code units into UTF-8, pairing surrogates; a lone
// surrogate becomes U+FFFD.
struct Utf16_Sink {
  std::string* out;
  uint32_t high = 0;
  void Flush() {
    if (high) Put_Utf8(out, 0xFFFD);
    high = 0;
  }
  void Unit(uint32_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      Flush();
      high = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (high) {
        Put_Utf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
        high = 0;
      } else {
        Put_Utf8(out, 0xFFFD);
      }
    } else {
      Flush();
      Put_Utf8(out, u);
    }
  }
  // Wine writes only ASCII; a hand-edited file may hold UTF-8, kept as is.
  void Raw(char c) {
    Flush();
    out->push_back(c);
  }
};

// Decodes an escaped string from s[pos] up to the unescaped end character,
// as Wine reads its registry. The position after the end character, or npos
// when it is missing.
size_t Parse_Str(std::string_view s, size_t pos, char end, std::string* out) {
  out->clear();
  Utf16_Sink sink{out};
  size_t i = pos;
  while (i < s.size() && s[i] != end) {
    char c = s[i];
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x80) sink.Unit(static_cast<unsigned char>(c)); else sink.Raw(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= s.size()) break;
    c = s[i];
    switch (c) {
      case 'a': sink.Unit('\a'); ++i; break;
      case 'b': sink.Unit('\b'); ++i; break;
      case 'e': sink.Unit(0x1B); ++i; break;
      case 'f': sink.Unit('\f'); ++i; break;
      case 'n': sink.Unit('\n'); ++i; break;
      case 'r': sink.Unit('\r'); ++i; break;
      case 't': sink.Unit('\t'); ++i; break;
      case 'v': sink.Unit('\v'); ++i; break;
      case 'x': {
        ++i;
        if (i >= s.size() || !Is_Hex(s[i])) {
          sink.Unit('x');
          break;
        }
        // At most four digits: the writer pads to four only when a hex
        // digit follows.
        uint32_t u = 0;
        for (int k = 0; k < 4 && i < s.size() && Is_Hex(s[i]); ++k, ++i) u = u * 16 + Hex_Val(s[i]);
        sink.Unit(u);
        break;
      }
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        uint32_t u = 0;
        for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i)
          u = u * 8 + static_cast<uint32_t>(s[i] - '0');
        sink.Unit(u);
        break;
      }
      default:
        if (static_cast<unsigned char>(c) < 0x80) sink.Unit(static_cast<unsigned char>(c)); else sink.Raw(c);
        ++i;
        break;
    }
  }
  sink.Flush();
  if (i >= s.size()) return std::string_view::npos;
  return i + 1;
}

size_t Skip_Space(std::string_view s, size_t i) {
  while (i < s.size() && Is_Space(s[i])) ++i;
  return i;
}

// Comma-separated hex bytes, blanks allowed around the commas.
bool Parse_Hex(std::string_view s, size_t i, std::string* out) {
  out->clear();
  i = Skip_Space(s, i);
  while (i < s.size() && Is_Hex(s[i])) {
    unsigned v = 0;
    while (i < s.size() && Is_Hex(s[i])) {
      v = v * 16 + Hex_Val(s[i++]);
      if (v > 0xFF) return false;
    }
    out->push_back(static_cast<char>(v));
    i = Skip_Space(s, i);
    if (i < s.size() && s[i] == ',') ++i;
    i = Skip_Space(s, i);
  }
  return Skip_Space(s, i) == s.size();
}

bool Starts(std::string_view s, size_t i, std::string_view prefix) {
  return s.size() - i >= prefix.size() && s.compare(i, prefix.size(), prefix) == 0;
}

// The data of a value line from position i (just after "=").
bool Parse_Data(std::string_view s, size_t i, Wine_Reg_Value* v) {
  struct Str_Type { std::string_view prefix; uint32_t type; };
  static constexpr Str_Type kStrings[] = {
      {"\"", kReg_Sz}, {"str:\"", kReg_Sz}, {"str(2):\"", kReg_Expand_Sz}, {"str(7):\"", kReg_Multi_Sz}};
  for (const auto& t : kStrings) {
    if (!Starts(s, i, t.prefix)) continue;
    v->type = t.type;
    return Parse_Str(s, i + t.prefix.size(), '"', &v->data) != std::string_view::npos;
  }
  if (Starts(s, i, "dword:")) {
    i += 6;
    uint32_t d = 0;
    int digits = 0;
    while (i < s.size() && Is_Hex(s[i]) && digits < 8) {
      d = d * 16 + Hex_Val(s[i++]);
      ++digits;
    }
    if (digits == 0) return false;
    v->type = kReg_Dword;
    v->data.clear();
    for (int k = 0; k < 4; ++k) v->data.push_back(static_cast<char>((d >> (8 * k)) & 0xFF));
    return true;
  }
  if (Starts(s, i, "hex:")) {
    v->type = kReg_Binary;
    return Parse_Hex(s, i + 4, &v->data);
  }
  if (Starts(s, i, "hex(")) {
    i += 4;
    uint32_t type = 0;
    int digits = 0;
    while (i < s.size() && Is_Hex(s[i]) && digits < 8) {
      type = type * 16 + Hex_Val(s[i++]);
      ++digits;
    }
    if (digits == 0 || !Starts(s, i, "):")) return false;
    v->type = type;
    return Parse_Hex(s, i + 2, &v->data);
  }
  return false;
}

// One line without its line end; lines of any length.
bool Read_Line(Fs_File* f, std::string* line) {
  line->clear();
  std::string piece;
  bool any = false;
  while (Fs_Gets(f, &piece, 65536)) {
    any = true;
    line->append(piece);
    if (!line->empty() && line->back() == '\n') break;
  }
  if (!line->empty() && line->back() == '\n') line->pop_back();
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

bool Ends_In_Backslash(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && Is_Space(s[n - 1])) --n;
  return n > 0 && s[n - 1] == '\\';
}

// Joins the continuation lines of a hex value: each line but the last ends
// in a backslash, the next one starts with blanks.
void Join_Continuations(Fs_File* f, std::string* line) {
  std::string next;
  while (Ends_In_Backslash(*line)) {
    while (Is_Space(line->back())) line->pop_back();
    line->pop_back();
    if (!Read_Line(f, &next)) break;
    line->append(next, Skip_Space(next, 0));
  }
}

void Store(Wine_Reg_Key* key, Wine_Reg_Value&& v) {
  for (auto& old : key->values) {
    if (Str_Equal_Ci(old.name, v.name)) {
      old = std::move(v);
      return;
    }
  }
  key->values.push_back(std::move(v));
}

// The entry of dir whose name matches, exactly or else ignoring ASCII case.
bool Find_Entry(const std::string& dir, std::string_view name, std::string* real) {
  struct stat st;
  std::string exact = dir + "/" + std::string(name);
  if (lstat(exact.c_str(), &st) == 0) {
    real->assign(name);
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (Str_Equal_Ci(e->d_name, name)) {
      real->assign(e->d_name);
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string Wine_Prefix() {
  const char* p = std::getenv("WINEPREFIX");
  if (p && *p) return p;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.wine";
  return std::string();
}

int Wine_Reg_Open_File(const std::string& native_file, std::string_view key, Wine_Reg_Key* out) {
  out->values.clear();
  if (native_file.empty()) return 0;
  Fs_File* f = Fs_Open(native_file, "rb");
  if (!f) return 0;
  std::string line;
  // Wine refuses a file without its header; so do we.
  if (!Read_Line(f, &line) || line.compare(0, 23, "WINE REGISTRY Version 2") != 0) {
    Fs_Close(f);
    return 0;
  }
  bool found = false, in_key = false;
  std::string name;
  while (Read_Line(f, &line)) {
    size_t p = Skip_Space(line, 0);
    if (p >= line.size()) continue;
    char c = line[p];
    if (c == '[') {
      bool parsed = Parse_Str(line, p + 1, ']', &name) != std::string_view::npos;
      in_key = parsed && Str_Equal_Ci(name, key);
      // Wine writes no section for a key that only holds subkeys; it
      // exists all the same.
      bool below = parsed && name.size() > key.size() && name[key.size()] == '\\' &&
                   Str_Equal_Ci(std::string_view(name).substr(0, key.size()), key);
      found = found || in_key || below;
      continue;
    }
    if (c != '"' && c != '@') continue;  // comments, #time= and other options
    size_t q = p + 1;
    name.clear();
    if (c == '"') {
      q = Parse_Str(line, p + 1, '"', &name);
      if (q == std::string_view::npos) continue;
    }
    q = Skip_Space(line, q);
    if (q >= line.size() || line[q] != '=') continue;
    q = Skip_Space(line, q + 1);
    // Hex data may run over several lines; they belong to this value
    // whether or not it is the key wanted.
    if (Starts(line, q, "hex")) Join_Continuations(f, &line);
    if (!in_key) continue;
    Wine_Reg_Value v;
    if (!Parse_Data(line, q, &v)) continue;
    v.name = name;
    Store(out, std::move(v));
  }
  Fs_Close(f);
  return found ? 1 : 0;
}

int Wine_Reg_Open(Wine_Root root, std::string_view key, Wine_Reg_Key* out) {
  out->values.clear();
  std::string prefix = Wine_Prefix();
  if (prefix.empty()) return 0;
  return Wine_Reg_Open_File(prefix + (root == kWine_Local_Machine ? "/system.reg" : "/user.reg"), key, out);
}

const Wine_Reg_Value* Wine_Reg_Find_Value(const Wine_Reg_Key& key, std::string_view name) {
  for (const auto& v : key.values)
    if (Str_Equal_Ci(v.name, name)) return &v;
  return nullptr;
}

bool Wine_Reg_Is_String(const Wine_Reg_Value& v) {
  return v.type == kReg_Sz || v.type == kReg_Expand_Sz || v.type == kReg_Multi_Sz;
}

int Wine_Dos_To_Native(const std::string& prefix, std::string_view win, std::string* native) {
  native->clear();
  if (prefix.empty() || win.size() < 2 || win[1] != ':') return 0;
  char letter = Fold(win[0]);
  if (letter < 'a' || letter > 'z') return 0;
  // "C:name" is relative to the drive's current folder: not a fixed place.
  if (win.size() > 2 && win[2] != '\\' && win[2] != '/') return 0;

  std::string dosdevices = prefix + "/dosdevices";
  std::string drive_name;
  char want[3] = {letter, ':', '\0'};  // Wine names them in lower case
  if (!Find_Entry(dosdevices, want, &drive_name)) return 0;
  char resolved[PATH_MAX];
  if (!realpath((dosdevices + "/" + drive_name).c_str(), resolved)) return 0;
  struct stat st;
  if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;

  // Components as Windows reads them: "." dropped, ".." stops at the root.
  std::vector<std::string> parts;
  size_t i = 2;
  while (i < win.size()) {
    size_t j = win.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = win.size();
    std::string_view c = win.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // No Windows path holds a control character.
    for (char ch : c)
      if (static_cast<unsigned char>(ch) < 0x20) return 0;
    parts.emplace_back(c);
  }

  std::string path = resolved;
  bool resolving = true;
  for (const auto& c : parts) {
    std::string real = c;
    if (resolving && !Find_Entry(path.empty() ? "/" : path, c, &real)) {
      real = c;
      resolving = false;
    }
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += real;
  }
  *native = path;
  return 1;
}
