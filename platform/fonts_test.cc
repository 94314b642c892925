/*
 * Checks the monospace family lookup against small font sets instead of the machine's own. The
 * fixture writes a fontconfig configuration into a temporary folder and points FONTCONFIG_FILE at
 * it; this works because the lookup loads its configuration afresh on each call.
 */
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;

const char kNoto[] = "/usr/share/fonts/opentype/noto/";

// fontconfig pointed at a configuration that knows only the given font
// files (linked into a folder of the test's own).
class FontsTest : public ::testing::Test {
 protected:
  Temp_Dir dir;
  std::string saved;
  // Tells a variable that was unset from one set to an empty text, so that TearDown restores
  // either exactly.
  bool had = false;

  void SetUp() override {
    const char* v = std::getenv("FONTCONFIG_FILE");
    had = v != nullptr;
    if (v) saved = v;
  }
  void TearDown() override {
    if (had) setenv("FONTCONFIG_FILE", saved.c_str(), 1); else unsetenv("FONTCONFIG_FILE");
  }
  void Only(const std::vector<std::string>& files) {
    Make_Dirs(dir.Sub("fonts"));
    // A cache of its own keeps the test off the user's fontconfig cache.
    Make_Dirs(dir.Sub("cache"));
    for (const auto& f : files) fs::create_symlink(f, dir.Sub("fonts/" + fs::path(f).filename().string()));
    Write_File(dir.Sub("fonts.conf"), "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.Sub("fonts") +
                                          "</dir><cachedir>" + dir.Sub("cache") + "</cachedir></fontconfig>\n");
    setenv("FONTCONFIG_FILE", dir.Sub("fonts.conf").c_str(), 1);
  }
};

TEST_F(FontsTest, JapaneseMonospaceFamilyOrNone) {
  if (!fs::exists(std::string(kNoto) + "NotoSansCJK-Regular.ttc"))
    GTEST_SKIP() << "needs fonts-noto-cjk";
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int found;
    const char* family;
  } cases[] = {
      {"no fonts", {}, 0, "untouched"},
      // The collection holds the proportional and the monospace faces.
      {"sans collection", {std::string(kNoto) + "NotoSansCJK-Regular.ttc"}, 1, "Noto Sans Mono CJK JP"},
      // Japanese, but proportional only: the caller falls back.
      {"serif only", {std::string(kNoto) + "NotoSerifCJK-Regular.ttc"}, 0, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the links of the case before, not the fonts they point to; a leftover would count as
    // installed in this case too.
    fs::remove_all(dir.Sub("fonts"));
    Only(c.files);
    // A marker no font bears: it must survive a result of 0.
    std::string family = "untouched";
    EXPECT_EQ(Fonts_Japanese_Mono(&family), c.found);
    EXPECT_EQ(family, c.family);
  }
}

}  // namespace
