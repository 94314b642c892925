// The main window: the log console, the progress bar and the six buttons.
// A run works on this thread inside the Run handler; the pipeline's pump
// runs the event loop so that the window repaints and Stop is heard.
#pragma once

#include <QDialog>
#include <QTimer>
#include <string>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QAction;

// The user manual's file, found next to the program or in the installed
// documentation folder; "" when neither has it.
std::string Manual_Path();

class Main_Window : public QDialog {
  Q_OBJECT
 public:
  explicit Main_Window(QWidget* parent = nullptr);
  ~Main_Window() override;

  QPlainTextEdit* log_view = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* run_button = nullptr;
  QPushButton* stop_button = nullptr;
  QPushButton* settings_button = nullptr;
  QPushButton* view_button = nullptr;
  QPushButton* help_button = nullptr;
  QPushButton* exit_button = nullptr;
  QAction* about_action = nullptr;

  bool Running() const { return running_; }

 public slots:
  void Run_Sequence();
  void On_Stop();
  void On_Settings();
  void On_View();
  void On_Help();
  void On_About();
  void Update_Buttons();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show_Log();
  void Set_Running_Buttons(bool running);
  int Message(int icon, const char* text, bool yes_no = false);

  QTimer timer_;
  bool running_ = false;
  bool close_requested_ = false;
  std::string shown_;
};
