/*
 * Drives the settings dialog through its widgets and judges it by the settings file, the fields
 * and the messages shown. The fixture points the settings store at a file in a temporary directory
 * and builds small cache trees; each test writes that file, opens the dialog through Open and
 * clicks its buttons. A Modal_Answers must exist before a click that may raise a modal window,
 * since click() returns only when the slot is done. The settings path and the existence-check flag
 * are process-wide, so the fixture resets both around each test.
 */
#include "app/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/desktop_test_support.h"
#include "app/settings/settings_store.h"
#include "base/run_state.h"
#include "platform/fs.h"
#include "tests/support/test_util.h"

namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }
// Compared whole with the text shown, so the wide space at the end counts too.
const QString kLogBad = QStringLiteral("LOG フォルダ のドライブ指定が正しくありません！　");
const QString kTmpBad = QStringLiteral("TMP フォルダ のドライブ指定が正しくありません！　");
const QString kCacheBad = QStringLiteral("キャッシュ フォルダ の設定が正しくありません！　");

class SettingsDialogTest : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it in declaration order, and inet
  // in turn needs prefix.
  Temp_Dir dir;
  std::string ini = dir.Sub("CVN.ini");
  std::string cache_root = dir.Sub("ie");  // holds Content.IE5/index.dat
  std::string prefix = dir.Sub("wine");
  std::string inet = prefix + "/drive_c/users/taro/AppData/Local/Microsoft/Windows/INetCache";

  void SetUp() override {
    Set_Settings_File(ini);
    Make_Dirs(cache_root + "/Content.IE5");
    Write_File(cache_root + "/Content.IE5/index.dat", "Client UrlCache MMF Ver 5.2");
    g_exist_check = 0;
  }
  void TearDown() override {
    Set_Settings_File("");
    g_exist_check = 0;
  }
  // A Wine prefix whose registry names its INetCache folder, which holds
  // Content.IE5 with an index.
  void Make_Wine_Prefix() {
    Make_Dirs(inet + "/Content.IE5");
    // One byte is enough for an index to be accepted; an empty one is refused, as a later test
    // shows.
    Write_File(inet + "/Content.IE5/index.dat", "x");
    Make_Dirs(prefix + "/dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    Write_File(prefix + "/user.reg",
               "WINE REGISTRY Version 2\n\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell "
               "Folders] 1\n\"Cache\"=\"C:\\\\users\\\\taro\\\\AppData\\\\Local\\\\Microsoft\\\\Windows\\\\INetCache\"\n");
  }
  // Opens the dialog as the main window does: settings loaded first.
  void Open(std::unique_ptr<Settings_Dialog>* d) {
    Load_Settings();
    // The new dialog is built before reset() deletes the one d held, so for a moment both exist on
    // a second call.
    d->reset(new Settings_Dialog);
    (*d)->show();
  }
};

TEST_F(SettingsDialogTest, OkCleansCreatesAppendsAndKeepsHandEnteredLetters) {
  // Traces the option letters: S is switched off and R on below, so L3000SGx becomes L3000GxR. S
  // goes from its place, R is added at the end, and L3000 and x, which have no box, stay.
  Write_File(ini, "???\n???\n???\nL3000SGx\n");
  std::unique_ptr<Settings_Dialog> d;
  Open(&d);
  EXPECT_TRUE(d->s_box->isChecked());
  EXPECT_TRUE(d->g_box->isChecked());
  EXPECT_FALSE(d->d_box->isChecked());
  std::string log = dir.Sub("new/deep/LOG");
  d->log_edit->setText(U(log + "/"));
  d->tmp_edit->setText(U(dir.path() + "/"));
  d->cache_edit->setText(U(cache_root + "/"));
  d->s_box->setChecked(false);
  d->r_box->setChecked(true);
  d->exist_box->setChecked(true);
  Modal_Answers answers;
  d->ok_button->click();
  EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_TRUE(std::filesystem::is_directory(log));
  EXPECT_EQ(Read_Text_File(ini),
            log + "\r\n" + dir.path() + "\r\n" + cache_root + "/Content.IE5\r\nL3000GxR\r\n");
  EXPECT_EQ(g_exist_check, 1);
}

// The "no cache" text keeps its typed case and an empty text is allowed. A folder is saved as the
// Content.IE5 that holds the index, whether typed itself, as its parent or as a Wine prefix.
TEST_F(SettingsDialogTest, CacheTextsAcceptedAsTyped) {
  Make_Wine_Prefix();
  struct Case {
    std::string typed, saved;
  } cases[] = {
      {"no cache", "no cache"},
      {"NO CACHE", "NO CACHE"},
      {"", ""},
      {cache_root + "/Content.IE5/", cache_root + "/Content.IE5"},
      {inet, inet + "/Content.IE5"},
      {prefix, inet + "/Content.IE5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // There is no options line and no box is ticked, so the save must write three lines and no
    // fourth.
    Write_File(ini, dir.path() + "\n" + dir.path() + "\n???\n");
    std::unique_ptr<Settings_Dialog> d;
    Open(&d);
    d->cache_edit->setText(U(c.typed));
    Modal_Answers answers;
    d->ok_button->click();
    EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Read_Text_File(ini), dir.path() + "\r\n" + dir.path() + "\r\n" + c.saved + "\r\n");
  }
}

// Each case spoils one field and leaves the other two valid, so the message and the focus can only
// come from that field.
TEST_F(SettingsDialogTest, RefusedFoldersKeepTheDialogOpenOnTheirField) {
  Write_File(dir.Sub("a-file"), "x");
  // 250 bytes that hold Content.IE5: with it appended the text is too long.
  std::string long_cache = dir.path() + "/" + std::string(249 - dir.path().size(), 'c');
  Make_Dirs(long_cache + "/Content.IE5");
  Write_File(long_cache + "/Content.IE5/index.dat", "x");
  struct Case {
    const char* what;
    std::string log, tmp, cache;
    QString message;
    int field;  // 0 log, 1 temp, 2 cache
  } cases[] = {
      {"relative log", "LOG", dir.path(), "NO CACHE", kLogBad, 0},
      {"log under a file", dir.Sub("a-file/LOG"), dir.path(), "NO CACHE", kLogBad, 0},
      {"temp under a file", dir.path(), dir.Sub("a-file/TMP"), "NO CACHE", kTmpBad, 1},
      {"unset temp", dir.path(), "???", "NO CACHE", kTmpBad, 1},
      {"cache without index", dir.path(), dir.path(), dir.path(), kCacheBad, 2},
      {"empty index", dir.path(), dir.path(), dir.Sub("empty"), kCacheBad, 2},
      // A settings line of 255 bytes or more would not read back as one text.
      {"log too long", dir.path() + "/" + std::string(254 - dir.path().size(), 'x'), dir.path(), "NO CACHE",
       kLogBad, 0},
      {"cache too long", dir.path(), dir.path(), long_cache, kCacheBad, 2},
  };
  Make_Dirs(dir.Sub("empty"));
  Write_File(dir.Sub("empty/index.dat"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so a save made by one case cannot hide in the next.
    Write_File(ini, "old\n");
    std::unique_ptr<Settings_Dialog> d;
    Open(&d);
    QLineEdit* fields[] = {d->log_edit, d->tmp_edit, d->cache_edit};
    d->log_edit->setText(U(c.log));
    d->tmp_edit->setText(U(c.tmp));
    d->cache_edit->setText(U(c.cache));
    Modal_Answers answers;
    answers.Press(QMessageBox::Ok);
    d->ok_button->click();
    // The list must hold exactly one message: a second box after the first refusal fails too.
    EXPECT_EQ(answers.seen, QStringList{c.message});
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->focusWidget() == fields[c.field]);
    EXPECT_EQ(Read_Text_File(ini), "old\n") << "nothing saved";
  }
}

TEST_F(SettingsDialogTest, AutomaticSettingsFillTheRecommendedValues) {
  Make_Wine_Prefix();
  Env_Var wine("WINEPREFIX", prefix);
  Env_Var tmpdir("TMPDIR", dir.path() + "/");
  // D and R are on and S and G off, the reverse of what the automatic values must leave in the
  // boxes.
  Write_File(ini, "x\ny\nz\nDRL3000\n");
  std::unique_ptr<Settings_Dialog> d;
  Open(&d);
  d->exist_box->setChecked(true);
  d->auto_button->click();
  std::string exe = Fs_Exe_Path();
  // Keeps the slash: "/opt/app/cvn" has its last one at 8, so nine bytes stay and "LOG" can follow
  // directly.
  exe.resize(exe.rfind('/') + 1);
  EXPECT_EQ(d->log_edit->text(), U(exe + "LOG"));
  EXPECT_EQ(d->tmp_edit->text(), U(dir.path()));
  EXPECT_EQ(d->cache_edit->text(), U(inet));
  // The old letters are dropped here, which is why the save below writes SG without L3000.
  EXPECT_EQ(g_settings.options, "???");
  bool boxes[] = {d->exist_box->isChecked(), d->d_box->isChecked(), d->s_box->isChecked(), d->g_box->isChecked(),
                  d->r_box->isChecked()};
  EXPECT_EQ(std::vector<bool>(boxes, boxes + 5), (std::vector<bool>{false, false, true, true, false}));
  EXPECT_TRUE(d->focusWidget() == d->ok_button);
  EXPECT_EQ(Read_Text_File(ini), "x\ny\nz\nDRL3000\n") << "nothing saved yet";
  // Confirmed (with a log folder of the test's own): only the boxes' letters.
  d->log_edit->setText(U(dir.Sub("LOG")));
  d->ok_button->click();
  EXPECT_EQ(Read_Text_File(ini), dir.Sub("LOG") + "\r\n" + dir.path() + "\r\n" + inet + "/Content.IE5\r\nSG\r\n");

  // No Wine prefix: the cache stays unset.
  Env_Var no_wine("WINEPREFIX", dir.Sub("nothing"));
  Open(&d);
  d->auto_button->click();
  EXPECT_EQ(d->cache_edit->text(), QStringLiteral("???"));
}

TEST_F(SettingsDialogTest, BrowseFillsTheFieldAndCancelKeepsIt) {
  Write_File(ini, dir.path() + "\n");
  std::unique_ptr<Settings_Dialog> d;
  Open(&d);
  std::string chosen = dir.Sub("chosen");
  Make_Dirs(chosen);
  Modal_Answers answers;
  // Answers are used in the order queued: this one accepts for the temp field, the next cancels
  // for the log field.
  answers.Then([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->windowTitle(), QStringLiteral("Corvane フォルダ設定"));
    fd->setDirectory(U(chosen));
    // QFileDialog's own accept() is protected; the call through QDialog is allowed and, being
    // virtual, still runs it.
    static_cast<QDialog*>(fd)->accept();
  });
  answers.Then([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  d->browse_buttons[1]->click();
  EXPECT_EQ(d->tmp_edit->text(), U(chosen));
  d->browse_buttons[0]->click();
  EXPECT_EQ(d->log_edit->text(), U(dir.path())) << "cancel leaves the text";
  Save_Screenshot(d.get(), "settings_dialog.png");
}

}  // namespace
