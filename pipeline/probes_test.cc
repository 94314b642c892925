/*
 * Runs the environment probes against registry files written into a temporary Wine prefix. SetUp
 * points WINEPREFIX and FONTCONFIG_FILE at that folder, each test writes system.reg or user.reg
 * and calls the probe, and TearDown restores both variables. Each write replaces the whole
 * registry file, so a case sees its own keys alone. The tests change process-wide state and so
 * cannot run side by side in one process.
 */
#include "pipeline/probes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fs.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;

// Value names of the font pairs as Wine escapes them.
const char kGothic[] =
    "\"\\xff2d\\xff33 \\x30b4\\x30b7\\x30c3\\x30af & \\xff2d\\xff33 \\xff30\\x30b4\\x30b7\\x30c3\\x30af "
    "(TrueType)\"=\"msgothic.ttc\"\n";
const char kMincho[] =
    "\"\\xff2d\\xff33 \\x660e\\x671d & \\xff2d\\xff33 \\xff30\\x660e\\x671d (TrueType)\"=\"msmincho.ttc\"\n";
const char kHeader[] = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";

// Unset and set-but-empty both return "", and `had` tells them apart for TearDown. The text is
// copied because a later setenv may invalidate the pointer from getenv.
std::string Env(const char* name, bool* had) {
  const char* v = std::getenv(name);
  *had = v != nullptr;
  return v ? v : "";
}

// A fake Wine prefix with drive C, and fontconfig pointed at a configuration
// without fonts so that only the registry decides.
class ProbesTest : public ::testing::Test {
 protected:
  // Declared before `prefix`, whose initializer uses it: members are initialized in the order of
  // declaration.
  Temp_Dir dir;
  std::string prefix = dir.Sub("prefix");
  std::string saved_prefix, saved_fc;
  bool had_prefix = false, had_fc = false;

  void SetUp() override {
    Fs_Set_Roots({dir.path()});
    // The old values must be read before the setenv calls below replace them.
    saved_prefix = Env("WINEPREFIX", &had_prefix);
    saved_fc = Env("FONTCONFIG_FILE", &had_fc);
    Make_Dirs(prefix + "/dosdevices");
    Make_Dirs(prefix + "/drive_c/users/taro/AppData/Local/Microsoft/Windows/INetCache");
    // A relative link target is resolved from the link's own folder, so this leads from dosdevices
    // to drive_c of the same prefix.
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    setenv("WINEPREFIX", prefix.c_str(), 1);
    Make_Dirs(dir.Sub("fc-cache"));
    // The configuration names no font folder, and its cache folder keeps fontconfig from writing
    // outside the temporary one.
    Write_File(dir.Sub("fonts.conf"), "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir.Sub("fc-cache") +
                                          "</cachedir></fontconfig>\n");
    setenv("FONTCONFIG_FILE", dir.Sub("fonts.conf").c_str(), 1);
  }
  void TearDown() override {
    if (had_prefix) setenv("WINEPREFIX", saved_prefix.c_str(), 1); else unsetenv("WINEPREFIX");
    if (had_fc) setenv("FONTCONFIG_FILE", saved_fc.c_str(), 1); else unsetenv("FONTCONFIG_FILE");
    Fs_Set_Roots({});
  }
  void System_Reg(const std::string& body) { Write_File(prefix + "/system.reg", kHeader + body); }
  void User_Reg(const std::string& body) { Write_File(prefix + "/user.reg", kHeader + body); }
  static std::string Version() {
    // Starts with text no probe returns, so a probe that fails without clearing its output does
    // not pass for an empty answer.
    std::string v = "junk";
    Browser_Version(&v);
    return v;
  }
  static std::string Cache() {
    std::string v = "junk";
    Cache_Folder(&v);
    return v;
  }
};

TEST_F(ProbesTest, BrowserVersionIsCutAfterSixCharactersAndMustFitTheBuffer) {
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"5.50.4807.2300", "5.50.4"},
      {"6.0", "6.0"},
      {std::string(255, '7'), "777777"},  // 255 bytes and the terminator fill the buffer
      {std::string(256, '7'), ""},        // one more does not fit
  };
  for (const auto& c : cases) {
    // Four backslashes here are two in the file, where the registry format escapes one as two.
    System_Reg("[Software\\\\Microsoft\\\\Internet Explorer\\\\Version Vector] 1600000000\n\"IE\"=\"" + c.value +
               "\"\n\"VML\"=\"1.0\"\n");
    EXPECT_EQ(Version(), c.expected) << c.value.size();
  }
  System_Reg("[Software\\\\Microsoft\\\\Internet Explorer\\\\Version Vector]\n\"IE\"=dword:00000006\n");
  EXPECT_EQ(Version(), "");  // not text
  // The parent key alone does not do: the probe opens Version Vector below it and reads "IE"
  // there.
  System_Reg("[Software\\\\Microsoft\\\\Internet Explorer] 1600000000\n\"Version\"=\"6.0\"\n");
  EXPECT_EQ(Version(), "");
  // A prefix with no registry files at all gives an empty answer too.
  setenv("WINEPREFIX", dir.Sub("no-prefix").c_str(), 1);
  EXPECT_EQ(Version(), "");
}

TEST_F(ProbesTest, JapaneseFontsNeedOneOfThePairsUnderEitherKey) {
  const std::string nt = "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Fonts] 1600000000\n";
  const std::string win = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Fonts] 1600000000\n";
  struct Case {
    const char* what;
    std::string body;
    int expected;
  } cases[] = {
      {"gothic pair, NT key", nt + kGothic, 1},
      {"only the mincho pair", nt + "\"Arial (TrueType)\"=\"arial.ttf\"\n" + kMincho, 1},
      {"mincho pair, other key", win + kMincho, 1},
      {"keys without the pairs", win + "\"Arial (TrueType)\"=\"arial.ttf\"\n" + nt + "\"MS Gothic\"=\"x\"\n", 0},
      {"pair under some other key", "[Software\\\\Fonts]\n" + std::string(kGothic), 0},
      {"no keys", "[Software\\\\Wine]\n\"Version\"=\"win7\"\n", 0},
  };
  for (const auto& c : cases) {
    System_Reg(c.body);
    // A 0 needs both routes to fail: no pair in the registry, then no font from the fontconfig
    // setup of SetUp.
    EXPECT_EQ(Japanese_Fonts(), c.expected) << c.what;
  }
  fs::remove(prefix + "/system.reg");
  EXPECT_EQ(Japanese_Fonts(), 0);
}

TEST_F(ProbesTest, FontconfigRouteAnswersWithTheMachinesOwnFonts) {
  // Whatever fonts this machine has: an answer, no crash.
  unsetenv("FONTCONFIG_FILE");
  // This test writes no system.reg, so the registry lookup finds nothing and the answer has to
  // come from fontconfig, now on its default configuration.
  int r = Japanese_Fonts();
  EXPECT_TRUE(r == 0 || r == 1);
}

TEST_F(ProbesTest, CacheFolderIsTheRegistryPathMappedToANativeFolder) {
  const std::string key = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1600000000\n";
  // The expected path is resolved through any symbolic links, as the probe's answer is compared
  // with the real drive_c and not with the c: link.
  std::string drive = fs::canonical(prefix + "/drive_c").string();
  User_Reg(key + "\"AppData\"=\"C:\\\\users\\\\taro\\\\AppData\\\\Roaming\"\n"
                 "\"Cache\"=\"C:\\\\users\\\\taro\\\\AppData\\\\Local\\\\Microsoft\\\\Windows\\\\INetCache\"\n");
  EXPECT_EQ(Cache(), drive + "/users/taro/AppData/Local/Microsoft/Windows/INetCache");

  // A Japanese user name comes back as the native (UTF-8) folder name.
  Make_Dirs(prefix + "/drive_c/users/太郎/Cache");
  // Of the six backslashes before x592a, four give the path separator and two the one that starts
  // the character escape. The value says "cache" while the folder is "Cache": the answer must
  // carry the spelling on disk.
  User_Reg(key + "\"Cache\"=\"C:\\\\users\\\\\\x592a\\x90ce\\\\cache\"\n");
  EXPECT_EQ(Cache(), drive + "/users/太郎/Cache");

  // Values that map to nothing, a value too long for the buffer (257
  // bytes) and one that fits whose native form does not (the prefix is
  // longer than "C:").
  for (std::string value : {std::string("D:\\\\Cache"), std::string("%USERPROFILE%\\\\Cache"),
                            "C:\\\\" + std::string(254, 'a'), "C:\\\\" + std::string(250, 'a')}) {
    // The prefix links no drive D, and the variable in the second value is not expanded. The last
    // value takes 3 + 250 bytes and a terminator, 254 of the 256 allowed, so it passes the read
    // and fails on its native length.
    User_Reg(key + "\"Cache\"=\"" + value + "\"\n");
    EXPECT_EQ(Cache(), "") << value;
  }
  // User Shell Folders is a different key from the Shell Folders one the probe opens, so its Cache
  // value must not be picked up.
  User_Reg("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders]\n"
           "\"Cache\"=str(2):\"%USERPROFILE%\\\\Cache\"\n");
  EXPECT_EQ(Cache(), "");
  fs::remove(prefix + "/user.reg");
  EXPECT_EQ(Cache(), "");
}

}  // namespace
