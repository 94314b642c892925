#include "pipeline/probes.h"

#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/wine_registry.h"

namespace {

// Values are read into a buffer of this many bytes, terminator included; a
// longer value is a failed read.
constexpr size_t kValueBuffer = 256;

// The value's size as an ANSI read reports it: text in CP932 with its
// terminator, other data as stored.
size_t Ansi_Size(const Wine_Reg_Value& v) {
  if (Wine_Reg_Is_String(v)) return Utf8_To_Cp932(v.data).size() + 1;
  return v.data.size();
}

// The text of a string value (up to its first NUL), UTF-8; false when the
// value is missing, not text or too long for the buffer.
bool Read_Text(const Wine_Reg_Key& key, const char* name, std::string* text) {
  const Wine_Reg_Value* v = Wine_Reg_Find_Value(key, name);
  if (!v || !Wine_Reg_Is_String(*v) || Ansi_Size(*v) > kValueBuffer) return false;
  text->assign(v->data, 0, v->data.find('\0'));
  return true;
}

bool Value_Exists(const Wine_Reg_Key& key, const char* name) {
  const Wine_Reg_Value* v = Wine_Reg_Find_Value(key, name);
  return v && Ansi_Size(*v) <= kValueBuffer;
}

int Japanese_Fonts_Registered() {
  static const char* const kKeys[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts",
                                      "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"};
  int result = 0;
  for (const char* k : kKeys) {
    Wine_Reg_Key key;
    if (!Wine_Reg_Open(kWine_Local_Machine, k, &key)) continue;
    if (Value_Exists(key, "ＭＳ ゴシック & ＭＳ Ｐゴシック (TrueType)") ||
        Value_Exists(key, "ＭＳ 明朝 & ＭＳ Ｐ明朝 (TrueType)"))
      result = 1;
  }
  return result;
}

}  // namespace

void Browser_Version(std::string* out) {
  out->clear();
  Wine_Reg_Key key;
  if (!Wine_Reg_Open(kWine_Local_Machine, "Software\\Microsoft\\Internet Explorer\\Version Vector", &key))
    return;
  std::string text;
  if (!Read_Text(key, "IE", &text)) return;
  *out = Utf8_To_Cp932(text);
  if (out->size() > 6) out->resize(6);
}

void Cache_Folder(std::string* out) { Cache_Folder_Of(Wine_Prefix(), out); }

void Cache_Folder_Of(const std::string& prefix, std::string* out) {
  out->clear();
  if (prefix.empty()) return;
  Wine_Reg_Key key;
  if (!Wine_Reg_Open_File(prefix + "/user.reg",
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", &key))
    return;
  std::string text, native;
  if (!Read_Text(key, "Cache", &text)) return;
  // The folder texts are native paths; one the buffer would not hold is
  // no answer either.
  if (!Wine_Dos_To_Native(prefix, text, &native) || native.size() >= kValueBuffer) return;
  *out = native;
}

int Japanese_Fonts() {
  if (Japanese_Fonts_Registered()) return 1;
  return Fonts_Have_Japanese();
}
