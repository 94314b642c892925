/*
 * Drives a run from the window and mirrors its log. Run_Sequence holds the GUI thread until
 * Run_Pipeline returns, and Qt_Pump, hooked in just for that call, lets the timer, Stop and close
 * requests through meanwhile. Those handlers do not end the run themselves: they leave a mark in
 * g_abort_state or close_requested_, which Run_Sequence reads afterwards to choose the message,
 * the settings dialog or the closing of the window. The log text and the bar come from the shared
 * g_log, and handlers call Load_Settings before they use g_settings.
 */
#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/desktop_open.h"
#include "app/desktop_look.h"
#include "app/settings/settings_store.h"
#include "app/settings_dialog.h"
#include "base/file_helpers.h"
#include "base/log_console.h"
#include "base/run_state.h"
#include "base/version.h"
#include "pipeline/run_driver.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "server/ensure_server.h"
#include "server/viewer_server.h"
#include "viewer/run_stages.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The pipeline's pump: everything waiting is handled, nothing blocks.
void Qt_Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

std::string Entry_Page(const std::string& log_dir) { return log_dir + "/log_index_top.html"; }

}  // namespace

std::string Manual_Path() {
  // The first place that has the file wins.
  for (const std::string& p : Manual_Places())
    if (File_Exist(p)) return p;
  return std::string();
}

Main_Window::Main_Window(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Corvane ver." CVN_VERSION));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  Install_Run_Stages();
  setWindowIcon(App_Icon());
  // Must come before the Dialog_Units below, which measure this font.
  setFont(Mono_Font(11));
  Dialog_Units du(font());

  log_view = new QPlainTextEdit;
  log_view->setReadOnly(true);
  log_view->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_view->setMinimumSize(du.Size(282, 156));
  log_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  progress = new QProgressBar;
  progress->setRange(0, 100);
  progress->setValue(0);
  progress->setTextVisible(false);
  progress->setFixedHeight(du.H(11));
  auto* bar_row = new QHBoxLayout;
  // The stretches are 30, 222 and 30, so the bar stays centred and takes 222 of 282 parts of the
  // width.
  bar_row->addStretch(32 - 2);
  bar_row->addWidget(progress, 222);
  bar_row->addStretch(286 - 32 - 222 - 2);

  // Each entry holds the address of a member pointer, so that one loop makes, places and stores
  // the six buttons in screen order.
  struct Button_Spec {
    QPushButton** button;
    const char* text;
  } specs[] = {{&run_button, "実行"},   {&stop_button, "中止"}, {&settings_button, "設定"},
               {&view_button, "閲覧"}, {&help_button, "ヘルプ"}, {&exit_button, "終了"}};
  auto* button_row = new QHBoxLayout;
  button_row->setSpacing(du.W(2));
  button_row->addSpacing(du.W(9 - 2));
  for (const Button_Spec& s : specs) {
    auto* b = new QPushButton(QString::fromUtf8(s.text));
    // Buttons in a QDialog are auto-default; left so, the focused one would take Return away from
    // Exit, the default set below.
    b->setAutoDefault(false);
    b->setMinimumSize(du.Size(43, 14));
    *s.button = b;
    button_row->addWidget(b, 1);
  }
  // 286 - 277 - 2 gives 7 units, the same as the 9 - 2 on the left.
  button_row->addSpacing(du.W(286 - 277 - 2));
  exit_button->setDefault(true);
  stop_button->setEnabled(false);

  connect(run_button, &QPushButton::clicked, this, &Main_Window::Run_Sequence);
  connect(stop_button, &QPushButton::clicked, this, &Main_Window::On_Stop);
  connect(settings_button, &QPushButton::clicked, this, &Main_Window::On_Settings);
  connect(view_button, &QPushButton::clicked, this, &Main_Window::On_View);
  connect(help_button, &QPushButton::clicked, this, &Main_Window::On_Help);
  connect(exit_button, &QPushButton::clicked, this, &QWidget::close);

  // Linux window managers keep the window menu to themselves: the About
  // item lives in a one-item menu of the window, and in its context menu.
  auto* menu_bar = new QMenuBar(this);
  QMenu* menu = menu_bar->addMenu(QStringLiteral("Corvane(&C)"));
  about_action = menu->addAction(QStringLiteral("バージョン情報(&A)..."));
  connect(about_action, &QAction::triggered, this, &Main_Window::On_About);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  addAction(about_action);

  auto* top = new QVBoxLayout(this);
  top->setMenuBar(menu_bar);
  top->setContentsMargins(du.W(2), du.H(7), du.W(2), du.H(7));
  top->setSpacing(0);
  top->addWidget(log_view, 1);
  top->addSpacing(du.H(169 - 163));
  top->addLayout(bar_row);
  top->addSpacing(du.H(185 - 180));
  top->addLayout(button_row);

  // Started and stopped by Run_Sequence; its ticks arrive during a run because Qt_Pump processes
  // events.
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] {
    Refresh();
    Show_Log();
  });
  Update_Buttons();
}

Main_Window::~Main_Window() {
  // The hook is global and outlives the window, so a window destroyed in the middle of a run takes
  // it out here.
  if (running_) Set_Pump_Hook(nullptr);
}

void Main_Window::Show_Log() {
  // Replacing the text drops the user's selection and scroll position, so it is done only when the
  // log has changed. shown_ keeps the code page 932 bytes, which makes the comparison possible
  // without converting first.
  if (g_log.display != shown_) {
    shown_ = g_log.display;
    QString text = Q(Cp932_To_Utf8(shown_));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A final newline would show as an empty last line.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    log_view->setPlainText(text);
    log_view->verticalScrollBar()->setValue(log_view->verticalScrollBar()->maximum());
  }
  progress->setValue(g_log.bar);
}

// Blocks until the box is answered and returns the button's value. Escape in a Yes/No box counts
// as No.
int Main_Window::Message(int icon, const char* text, bool yes_no) {
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), QStringLiteral("Corvane"), QString::fromUtf8(text),
                  yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
  return box.exec();
}

// Exit is off during a run as well; the title bar's close still works and goes through closeEvent.
void Main_Window::Set_Running_Buttons(bool running) {
  run_button->setEnabled(!running);
  stop_button->setEnabled(running);
  settings_button->setEnabled(!running);
  view_button->setEnabled(!running);
  help_button->setEnabled(!running);
  exit_button->setEnabled(!running);
}

void Main_Window::Update_Buttons() {
  Load_Settings();
  if (g_settings.log_dir == "???") {
    run_button->setEnabled(false);
    view_button->setEnabled(false);
    return;
  }
  run_button->setEnabled(true);
  // Compared with 1 and not just tested: an entry page that exists but is empty must leave View
  // disabled.
  view_button->setEnabled(File_Exist(Entry_Page(g_settings.log_dir)) == 1);
}

void Main_Window::Run_Sequence() {
  // Events are handled in the middle of a run, so this slot can be called again before the first
  // call has returned.
  if (running_) return;
  // Goes round again only when settings were missing and the dialog has made them ready; the other
  // paths return.
  for (;;) {
    Log_Reset();
    shown_.clear();
    timer_.start();
    if (!timer_.isActive()) {
      Message(QMessageBox::Critical, "Error of SetTimer !");
      return;
    }
    progress->setRange(0, 100);
    Set_Running_Buttons(true);
    // Run has just been disabled and cannot keep the focus; on Stop, the space bar ends the run.
    stop_button->setFocus();
    running_ = true;

    int result = 0;
    Load_Settings();
    if (Settings_Ready()) {
      Run_Settings s;
      s.log_dir = g_settings.log_dir;
      s.tmp_dir = g_settings.tmp_dir;
      s.cache_dir = g_settings.cache_dir;
      s.options = g_settings.options_present ? g_settings.options : std::string();
      s.jobs = Default_Copy_Jobs();
      Set_Pause_Enabled(true);
      Set_Pump_Hook(Qt_Pump);
      result = Run_Pipeline(s);
      Set_Pump_Hook(nullptr);
    } else {
      // Marks missing settings. It selects the message below and then opens the settings dialog.
      g_abort_state = -1;
    }

    // With the timer stopped, one last update by hand brings in what was logged since its last
    // tick.
    timer_.stop();
    g_log.dirty = 2;
    Refresh();
    Show_Log();
    // Must be cleared before close() below: closeEvent refuses while it is set, and the window
    // would stay open.
    running_ = false;

    if (close_requested_) {
      // Closed during the run: the run has stopped, now the window goes.
      progress->setValue(0);
      Set_Running_Buttons(false);
      close();
      return;
    }

    bool view = false;
    switch (g_abort_state) {
      case 0:
        // Only 1 counts as success; with no abort, another result is reported as an error.
        if (result == 1)
          view = Message(QMessageBox::Information, "実行終了！　今すぐ、ブラウザで閲覧しますか？　　", true) ==
                 QMessageBox::Yes;
        else
          Message(QMessageBox::Warning, "実行途中でエラーが発生しました！　　");
        break;
      case 1:
        Message(QMessageBox::Warning, "「実行」を中止しました！　　");
        break;
      default:
        Message(QMessageBox::Warning, "「設定」を行って下さい！　　");
        break;
    }
    progress->setValue(0);
    Set_Running_Buttons(false);

    // Closing the dialog without usable settings ends the sequence; usable ones start a fresh pass
    // with the log reset.
    if (g_abort_state == -1) {
      On_Settings();
      Load_Settings();
      if (Settings_Ready()) continue;
      return;
    }
    if (view) On_View();
    return;
  }
}

// Called from inside the pump, so it can only leave a mark; the run is over when Run_Pipeline
// returns.
void Main_Window::On_Stop() { g_abort_state = 1; }

void Main_Window::On_Settings() {
  Load_Settings();
  Settings_Dialog dialog(this);
  dialog.exec();
  // Runs after Cancel too: the settings are read again and Run and View follow them.
  Update_Buttons();
}

void Main_Window::On_View() {
  Load_Settings();
  // The index is browsed through the loopback viewer server (a running one
  // for this log is reused); its frames cannot script each other as files.
  std::string address, why;
  // The order matters: the server fills in the address that the browser is then given. If a step
  // fails, the later ones are skipped and the window stays open with the message.
  if (g_settings.log_ready && Viewer_Ensure_Server(g_settings.log_dir, 0, &address, &why) &&
      Show_In_Browser(QUrl(Q(address)))) {
    close();
    return;
  }
  Message(QMessageBox::Warning, "準備が できていません！");
}

void Main_Window::On_Help() {
  std::string manual = Manual_Path();
  if (manual.empty() || !Show_In_Browser(QUrl::fromLocalFile(Q(manual))))
    Message(QMessageBox::Warning, "準備が できていません！");
}

void Main_Window::On_About() {
  About_Box box(this);
  box.exec();
}

void Main_Window::reject() {
  // Escape during a run does nothing: only Stop (or closing) ends a run.
  if (running_) return;
  QDialog::reject();
}

void Main_Window::closeEvent(QCloseEvent* event) {
  if (running_) {
    // A close during a run becomes a stop request, and Run_Sequence closes the window once the
    // pipeline has returned. Accepting it here would hide the window while the run still works
    // with it.
    g_abort_state = 1;
    close_requested_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
