/*
 * Checks registry parsing and the mapping of Windows paths against real files in temporary
 * folders. The registry tests write one sample file per test and read keys back through
 * Wine_Reg_Open_File, comparing decoded bytes and types. The path tests build a small prefix with
 * drive links and compare results with the canonical drive folder. One test in between changes
 * WINEPREFIX for the whole process and puts it back at its end.
 */
#include "platform/wine_registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;

// Written the way Wine writes it, plus the hand edits it accepts.
const char kSystemReg[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Test\\\\Strings] 1600000000\n"
    "#time=1d6a1b2c3d4e5f6\n"
    "\"Plain\"=\"C:\\\\dir\\\\\"\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\n"
    "\"Padded\"=\"caf\\x00e91\"\n"          // é followed by a hex digit
    "\"Short\"=\"caf\\xe9!\"\n"             // é followed by no hex digit
    "\"Emoji\"=\"<\\xd83d\\xde00>\"\n"      // U+1F600 as a surrogate pair
    "\"Lone\"=\"a\\xd83db\"\n"              // a high surrogate alone
    "\"Expand\"=str(2):\"%SystemRoot%\\\\Fonts\"\n"
    "\"Multi\"=str(7):\"one\\0two\\0\"\n"
    "@=\"the default\"\n"
    "\"\\x30c6\\x30b9\\x30c8 (TrueType)\"=\"test.ttf\"\n"
    "\"Unterminated\"=\"no end\n"
    "\r\n"
    "[Software\\\\Test\\\\Binary] 1600000000\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\n"
    "  18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30,\\\n"
    "  31,32\n"
    "\"Typed\"=hex(2):25,00,41,00,25,00,00,00\n"
    "\"Count\"=dword:0000002a\n"
    "\"After\"=\"still read\"\n"
    "\n"
    "[Software\\\\Test\\\\Binary\\\\Sub] 1600000000\n"
    "\"Count\"=dword:00000001\n"
    "\n"
    "[Software\\\\Other] 1600000000\n"
    // A continued value of another key: its lines must not be taken for
    // keys or values.
    "\"Skip\"=hex:01,02,\\\n"
    "  03,04,\\\n"
    "  05\n"
    "\"Also\"=hex(7):41,00,00,00,\\\n"
    "  00,00\n"
    "[Software\\\\Test\\\\Late]\n"
    "\"Late\"=\"found\"\n";

// dir must stay declared before file, whose initializer uses it. The roots are emptied after each
// test so that this folder does not stay set for the next one.
class WineRegistryTest : public ::testing::Test {
 protected:
  Temp_Dir dir;
  std::string file = dir.Sub("system.reg");
  void SetUp() override {
    Fs_Set_Roots({dir.path()});
    Write_File(file, kSystemReg);
  }
  void TearDown() override { Fs_Set_Roots({}); }

  Wine_Reg_Key Open(const char* key) {
    Wine_Reg_Key k;
    EXPECT_EQ(Wine_Reg_Open_File(file, key, &k), 1) << key;
    return k;
  }
  // The marker keeps an absent value apart from one whose data is empty.
  static std::string Data(const Wine_Reg_Key& k, const char* name) {
    const Wine_Reg_Value* v = Wine_Reg_Find_Value(k, name);
    return v ? v->data : std::string("<missing>");
  }
  static uint32_t Type(const Wine_Reg_Key& k, const char* name) {
    const Wine_Reg_Value* v = Wine_Reg_Find_Value(k, name);
    return v ? v->type : 0;
  }
};

// The sample's \x00e91 reads four digits, 00e9, and leaves "1" as text. The pair d83d, de00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In \xd83db the four-digit limit leaves "b", which
// cannot complete the pair, so U+FFFD comes out before it.
TEST_F(WineRegistryTest, StringValuesDecodeEscapesAndKeepTheirTypes) {
  Wine_Reg_Key k = Open("software\\TEST\\strings");  // keys in any case
  // data is a std::string so that "Multi" can hold its NULs; without the explicit length of 8 it
  // would end after "one".
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"Plain", "C:\\dir\\"},
      {"Quote", "say \"hi\""},
      {"Padded", "caf\xC3\xA9" "1"},
      {"Short", "caf\xC3\xA9!"},
      {"Emoji", "<\xF0\x9F\x98\x80>"},
      {"Lone", "a\xEF\xBF\xBD" "b"},
      {"Expand", "%SystemRoot%\\Fonts"},
      {"Multi", std::string("one\0two\0", 8)},
      {"", "the default"},
      {"テスト (TrueType)", "test.ttf"},
      {"plain", "C:\\dir\\"},  // value names in any ASCII case
  };
  for (const auto& c : cases) EXPECT_EQ(Data(k, c.name), c.data) << c.name;
  EXPECT_EQ(Type(k, "Plain"), kReg_Sz);
  EXPECT_EQ(Type(k, "Expand"), kReg_Expand_Sz);
  EXPECT_EQ(Type(k, "Multi"), kReg_Multi_Sz);
  // With no closing quote Parse_Str returns npos, so the value is dropped rather than stored with
  // partial text.
  EXPECT_EQ(Wine_Reg_Find_Value(k, "Unterminated"), nullptr);
  EXPECT_EQ(Wine_Reg_Find_Value(k, "Blob"), nullptr);  // other key's value
}

TEST_F(WineRegistryTest, HexValuesSpanContinuationLinesAndDoNotMixKeys) {
  Wine_Reg_Key k = Open("Software\\Test\\Binary");
  std::string blob;
  // 0x00 to 0x32 makes 51 bytes, spread over three lines in the sample, so a lost or doubled byte
  // at a join shows up here.
  for (int i = 0; i <= 0x32; ++i) blob.push_back(static_cast<char>(i));
  EXPECT_EQ(Data(k, "Blob"), blob);
  EXPECT_EQ(Type(k, "Blob"), kReg_Binary);
  // Data in hex form stays as raw bytes even under a string type: the two-byte units are not
  // turned into UTF-8.
  EXPECT_EQ(Data(k, "Typed"), std::string("%\0A\0%\0\0\0", 8));
  EXPECT_EQ(Type(k, "Typed"), kReg_Expand_Sz);
  // A dword is stored low byte first, so 0x2a becomes 2a 00 00 00.
  EXPECT_EQ(Data(k, "Count"), std::string("\x2a\0\0\0", 4));  // not the subkey's 1
  EXPECT_EQ(Data(k, "After"), "still read");
  // This count alone would not reveal values leaking in from Sub, since Store replaces a value of
  // the same name; the check on "Count" does.
  EXPECT_EQ(k.values.size(), 4u);

  Wine_Reg_Key other = Open("Software\\Other");
  EXPECT_EQ(Data(other, "Skip"), "\x01\x02\x03\x04\x05");
  EXPECT_EQ(other.values.size(), 2u);
  // The key right after continued lines is still found.
  EXPECT_EQ(Data(Open("Software\\Test\\Late"), "Late"), "found");
}

TEST_F(WineRegistryTest, MissingKeysFilesAndHeadersFindNothing) {
  Wine_Reg_Key k;
  // A parent written only through its subkeys opens, without values.
  EXPECT_EQ(Wine_Reg_Open_File(file, "software\\test", &k), 1);
  EXPECT_TRUE(k.values.empty());
  // "Software\Tes" matches the start of a section name, but the next character is "t" and not a
  // backslash, so it is no parent key. "Test\Binary" fails because names are compared from the
  // root.
  for (const char* key : {"Software\\Tes", "Software\\Test\\Binary\\Sub\\X", "Test\\Binary", ""})
    EXPECT_EQ(Wine_Reg_Open_File(file, key, &k), 0) << key;
  EXPECT_EQ(Wine_Reg_Open_File(dir.Sub("none.reg"), "Software\\Other", &k), 0);
  // The header is 23 characters plus its line end, so 24 removes exactly the first line.
  Write_File(dir.Sub("bad.reg"), std::string(kSystemReg).substr(24));  // header removed
  EXPECT_EQ(Wine_Reg_Open_File(dir.Sub("bad.reg"), "Software\\Other", &k), 0);
  EXPECT_TRUE(k.values.empty());
}

TEST(WineRegistryPrefix, WineprefixElseHomeDotWine) {
  // Copied before setenv, which may invalidate the pointer from getenv. had_prefix tells an unset
  // variable from an empty one, so an unset one stays unset at the end.
  std::string saved_prefix = getenv("WINEPREFIX") ? getenv("WINEPREFIX") : "";
  bool had_prefix = getenv("WINEPREFIX") != nullptr;
  setenv("WINEPREFIX", "/some/prefix", 1);
  EXPECT_EQ(Wine_Prefix(), "/some/prefix");
  unsetenv("WINEPREFIX");
  if (getenv("HOME")) {
    EXPECT_EQ(Wine_Prefix(), std::string(getenv("HOME")) + "/.wine");
  }
  if (had_prefix) setenv("WINEPREFIX", saved_prefix.c_str(), 1);
}

class WineDosPathTest : public ::testing::Test {
 protected:
  Temp_Dir dir;
  std::string prefix = dir.Sub("prefix");
  std::string drive;  // canonical drive_c
  void SetUp() override {
    Make_Dirs(prefix + "/dosdevices");
    Make_Dirs(prefix + "/drive_c/users/Taro/AppData/Local/Microsoft/Windows/INetCache");
    Make_Dirs(prefix + "/drive_c/users/太郎");
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    // A dangling link: the drive entry is found, but realpath fails on it, so E: counts as
    // unknown.
    fs::create_directory_symlink("../missing", prefix + "/dosdevices/e:");
    // Wine_Dos_To_Native resolves the drive with realpath, so the expected path must be canonical
    // too, in case the temporary folder lies behind a link.
    drive = fs::canonical(prefix + "/drive_c").string();
  }
};

// In the mixed-slash case "x" does not exist, yet "AppData" still gets its real spelling, because
// ".." removes "x" before any folder lookup. "C:" alone leaves no components and gives the drive
// folder itself.
TEST_F(WineDosPathTest, MapsThroughTheDriveLinkTakingRealSpellings) {
  struct Case {
    const char* win;
    std::string native;
  } cases[] = {
      {"C:\\users\\taro\\appdata\\local\\microsoft\\windows\\inetcache",
       "/users/Taro/AppData/Local/Microsoft/Windows/INetCache"},
      // Below the first missing component the rest stays as written.
      {"C:\\users\\Taro\\AppData\\Local\\Microsoft\\Windows\\INetCache\\Content.IE5\\Sub",
       "/users/Taro/AppData/Local/Microsoft/Windows/INetCache/Content.IE5/Sub"},
      {"c:/USERS//taro\\.\\x\\..\\AppData\\", "/users/Taro/AppData"},
      {"C:\\..\\..\\users", "/users"},  // no way above the drive
      {"C:\\users\\太郎", "/users/太郎"},
      {"C:", ""},
      {"C:\\", ""},
  };
  for (const auto& c : cases) {
    std::string native;
    EXPECT_EQ(Wine_Dos_To_Native(prefix, c.win, &native), 1) << c.win;
    EXPECT_EQ(native, drive + c.native) << c.win;
  }
}

TEST_F(WineDosPathTest, RefusesWhatNamesNoFixedPlace) {
  for (const char* win : {"D:\\x", "E:\\x", "\\\\server\\share", "C:relative", "users\\x", "", "1:\\x",
                          "C:\\a\nb"}) {
    // Starts non-empty so that the check below proves a refusal clears the output.
    std::string native = "x";
    EXPECT_EQ(Wine_Dos_To_Native(prefix, win, &native), 0) << win;
    EXPECT_EQ(native, "");
  }
  std::string native;
  // A prefix without a dosdevices folder is refused when the drive lookup fails, an empty prefix
  // before any lookup.
  EXPECT_EQ(Wine_Dos_To_Native(dir.Sub("noprefix"), "C:\\x", &native), 0);
  EXPECT_EQ(Wine_Dos_To_Native("", "C:\\x", &native), 0);
}

}  // namespace
