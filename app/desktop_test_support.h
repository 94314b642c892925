// Helpers for the desktop tests: answering modal dialogs as they open, a
// fake browser, a settings file in a fresh folder.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

// Handles the modal dialogs that open while it lives, one handler each, in
// order. A message box's text is recorded; an unexpected modal dialog is
// recorded as "unexpected: <title>" and closed.
class Modal_Answers {
 public:
  Modal_Answers();
  void Then(std::function<void(QWidget*)> handler) { handlers_.push_back(std::move(handler)); }
  // Shorthands: press a message box's button (Yes, No, Ok).
  void Press(QMessageBox::StandardButton button);
  QStringList seen;
  bool Done() const { return handlers_.empty(); }

 private:
  void Poll();
  QTimer timer_;
  QPointer<QWidget> last_;
  std::deque<std::function<void(QWidget*)>> handlers_;
};

// A browser stand-in: $BROWSER names a script that appends its argument to
// a file. Restores $BROWSER when it goes.
class Fake_Browser {
 public:
  explicit Fake_Browser(const std::string& folder);
  ~Fake_Browser();
  // Waits up to five seconds for the addresses; what was recorded.
  QStringList Addresses(int expected = 1) const;

 private:
  std::string record_;
  QByteArray saved_;
  bool had_ = false;
};

// Keeps one environment variable set for a scope.
class Env_Var {
 public:
  Env_Var(const char* name, const std::string& value);
  ~Env_Var();

 private:
  const char* name_;
  QByteArray saved_;
  bool had_;
};

std::string Read_Text_File(const std::string& path);
// The whole answer (status line, headers, body) of a GET of an
// "http://127.0.0.1:PORT/..." address; "" when it cannot connect.
std::string Http_Get(const std::string& address);
// Ends the viewer server a test started for a log directory, if any.
void Stop_Viewer_Server(const std::string& log_dir);
void Save_Screenshot(QWidget* w, const char* name);
