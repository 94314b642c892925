/*
 * Shows the settings for editing and writes them back once they pass the checks. The fields and
 * boxes are filled from the global record when the dialog is built, so the settings have to be
 * loaded before that. Confirming checks log, temp and cache in that order, stops at the first bad
 * one with a warning, and saves and closes only after the last has passed. The automatic button
 * fills in recommended values but leaves the file alone until the user confirms.
 */
#include "app/settings_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop_look.h"
#include "app/settings/settings_checks.h"
#include "app/settings/settings_store.h"
#include "base/file_helpers.h"
#include "base/text.h"
#include "base/run_state.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// Looks at the letters as loaded, so a letter typed into the file by hand ticks its box too.
bool Has_Letter(char letter) { return Mb_Find(g_settings.options, letter) != kNotFound; }

void Warn(QWidget* owner, const char* text) {
  QMessageBox::warning(owner, QStringLiteral("Corvane"), QString::fromUtf8(text));
}

}  // namespace

// Returns an empty text when the user cancels, because Qt then returns a null string.
std::string Browse_Folder(QWidget* owner) {
  QString dir = QFileDialog::getExistingDirectory(owner, QStringLiteral("Corvane フォルダ設定"), QString(),
                                                  QFileDialog::ShowDirsOnly);
  return S(dir);
}

// Builds the widgets without parents; they get theirs when their layouts are attached to the top
// layout, which is installed on the dialog. Sizes go through du, which is made from the dialog's
// font.
Settings_Dialog::Settings_Dialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Corvane 設定"));
  Dialog_Units du(font());

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(du.W(3));
  grid->setVerticalSpacing(du.H(6));
  const char* labels[] = {"LOG フォルダ", "TMP フォルダ", "キャッシュ フォルダ"};
  // The three arrays run in parallel: index i picks the label, the record text and the member that
  // belong to one row.
  const std::string* texts[] = {&g_settings.log_dir, &g_settings.tmp_dir, &g_settings.cache_dir};
  QLineEdit** edits[] = {&log_edit, &tmp_edit, &cache_edit};
  for (int i = 0; i < 3; ++i) {
    auto* edit = new QLineEdit(Q(*texts[i]));
    edit->setMinimumWidth(du.W(289));
    *edits[i] = edit;
    auto* browse = new QPushButton(QStringLiteral("参照"));
    // Push buttons in a QDialog are auto-default and would answer Enter when focused. Turning that
    // off here and on the other buttons leaves Enter to OK.
    browse->setAutoDefault(false);
    browse->setMinimumWidth(du.W(21));
    browse_buttons[i] = browse;
    // Captures the row's own edit pointer by value, so one handler serves all three rows.
    connect(browse, &QPushButton::clicked, this, [this, edit] { Browse(edit); });
    grid->addWidget(new QLabel(QString::fromUtf8(labels[i])), i, 0);
    grid->addWidget(edit, i, 1);
    grid->addWidget(browse, i, 2);
  }

  auto* boxes = new QGridLayout;
  boxes->setHorizontalSpacing(du.W(2));
  boxes->setVerticalSpacing(du.H(6));
  // One row of the check box table: the member to fill, the hint on its left, the text on its
  // right and the starting state. The first row comes from g_exist_check, the others from option
  // letters.
  struct Box_Text {
    QCheckBox** box;
    const char* hint;
    const char* text;
    bool on;
  } box_texts[] = {
      {&exist_box, "（推奨は OFF ）", " ← 今回は、ファイルの有無を確認してインデックスを生成する。", g_exist_check != 0},
      {&d_box, "（推奨は OFF ）", " ← 同名の古いファイルを 「リネームして保護」 しない。", Has_Letter('D')},
      {&s_box, "（推奨は ON  ）", " ← インデックスには  「標準ファイル」 だけを表示する。", Has_Letter('S')},
      {&g_box, "（推奨は ON  ）", " ← インデックスの画像は 「JPGファイル」 だけを表示する。", Has_Letter('G')},
      {&r_box, "（推奨は OFF ）", " ← インデックスの作成は 「 new 」 と 「 old 」 だけにする （時短用）。",
       Has_Letter('R')},
  };
  int row = 0;
  for (const Box_Text& b : box_texts) {
    auto* box = new QCheckBox(QString::fromUtf8(b.text));
    box->setChecked(b.on);
    *b.box = box;
    boxes->addWidget(new QLabel(QString::fromUtf8(b.hint)), row, 0, Qt::AlignRight);
    boxes->addWidget(box, row, 1);
    ++row;
  }
  boxes->setColumnMinimumWidth(0, du.W(111 - 9));
  boxes->setColumnStretch(2, 1);

  auto* rule = new QLabel(QString(200, QChar(0x2501)));  // heavy horizontal
  // The line of 200 characters is wider than needed; the Ignored policy stops it from widening the
  // dialog, and the surplus is cut off.
  rule->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto_button = new QPushButton(QStringLiteral("自動設定"));
  auto_button->setAutoDefault(false);
  auto_button->setMinimumSize(du.Size(48, 23));
  connect(auto_button, &QPushButton::clicked, this, &Settings_Dialog::Automatic);
  auto* auto_row = new QHBoxLayout;
  auto_row->addSpacing(du.W(65 - 9));
  auto_row->addWidget(auto_button);
  auto_row->addWidget(new QLabel(QStringLiteral(" ←   「推奨」 の設定で良い方は、このボタンを押して下さい。")));
  auto_row->addStretch(1);

  cancel_button = new QPushButton(QStringLiteral("キャンセル"));
  cancel_button->setAutoDefault(false);
  ok_button = new QPushButton(QStringLiteral("Ｏ Ｋ"));
  ok_button->setDefault(true);
  for (QPushButton* b : {cancel_button, ok_button}) b->setMinimumSize(du.Size(54, 16));
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  // Goes to the overridden accept, so the dialog stays open until the checks have passed.
  connect(ok_button, &QPushButton::clicked, this, &Settings_Dialog::accept);
  auto* end_row = new QHBoxLayout;
  end_row->addStretch(135);
  end_row->addWidget(cancel_button);
  end_row->addSpacing(du.W(14));
  end_row->addWidget(ok_button);
  end_row->addStretch(136);

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(du.W(9), du.H(13), du.W(9), du.H(7));
  top->setSpacing(du.H(4));
  top->addLayout(grid);
  top->addSpacing(du.H(6));
  top->addLayout(boxes);
  top->addWidget(rule);
  top->addLayout(auto_row);
  top->addSpacing(du.H(6));
  top->addLayout(end_row);
}

void Settings_Dialog::Browse(QLineEdit* edit) {
  std::string chosen = Browse_Folder(parentWidget() ? parentWidget() : this);
  // A cancelled choice leaves the typed text as it was.
  if (!chosen.empty()) edit->setText(Q(chosen));
}

void Settings_Dialog::Automatic() {
  Automatic_Settings a;
  Settings_Automatic(&a);
  g_settings.log_dir = a.log_dir;
  g_settings.tmp_dir = a.tmp_dir;
  g_settings.cache_dir = a.cache_dir;
  log_edit->setText(Q(a.log_dir));
  tmp_edit->setText(Q(a.tmp_dir));
  cache_edit->setText(Q(a.cache_dir));
  exist_box->setChecked(false);
  d_box->setChecked(false);
  s_box->setChecked(true);
  g_box->setChecked(true);
  r_box->setChecked(false);
  // The next save writes only the letters of the boxes.
  g_settings.options = "???";
  ok_button->setFocus();
}

// Stores the text in the record as typed and then as the check left it, even when the check fails.
// For example, "/data/LOG/" turns into "/data/LOG" in both the record and the field. On failure
// the focus goes back to the field to be corrected.
bool Settings_Dialog::Check_Folder(QLineEdit* edit, std::string* record_text, const char* message) {
  std::string text = S(edit->text());
  *record_text = text;
  int ok = Settings_Check_Folder(&text);
  *record_text = text;
  edit->setText(Q(text));
  if (ok) return true;
  Warn(this, message);
  edit->setFocus();
  return false;
}

void Settings_Dialog::accept() {
  // The check may create the folder, so a log folder made here stays even if a later field is
  // refused.
  if (!Check_Folder(log_edit, &g_settings.log_dir, "LOG フォルダ のドライブ指定が正しくありません！　")) return;
  if (!Check_Folder(tmp_edit, &g_settings.tmp_dir, "TMP フォルダ のドライブ指定が正しくありません！　")) return;
  std::string cache = S(cache_edit->text());
  g_settings.cache_dir = cache;
  // May replace the text with the folder that really holds the index, so the field is updated
  // before any warning and the user sees what was tested.
  int ok = Settings_Check_Cache(&cache);
  g_settings.cache_dir = cache;
  cache_edit->setText(Q(cache));
  if (!ok) {
    Warn(this, "キャッシュ フォルダ の設定が正しくありません！　");
    cache_edit->setFocus();
    return;
  }
  // Save_Settings merges the boxes into the letters already in the record, so letters without a
  // box are kept.
  Save_Settings(g_settings.log_dir, g_settings.tmp_dir, cache,
                Option_Boxes{d_box->isChecked(), s_box->isChecked(), g_box->isChecked(), r_box->isChecked()});
  // This box has no letter in Option_Boxes; its state lives in the global and is set only once the
  // checks have passed.
  g_exist_check = exist_box->isChecked() ? 1 : 0;
  QDialog::accept();
}
