/*
 * Lets a test work dialogs, a browser and the viewer server without a person. A modal dialog
 * blocks the test inside its own event loop, so Modal_Answers polls from a timer and gives each
 * newly active dialog the next queued handler; handlers must therefore be queued before the action
 * that opens the dialog. Fake_Browser and Env_Var change the environment of the whole process and
 * put it back in their destructors. The remaining functions read files, fetch a page and stop a
 * server.
 */
#include "app/desktop_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTest>

#include "server/server_state.h"
#include "tests/support/test_util.h"

Modal_Answers::Modal_Answers() {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

void Modal_Answers::Press(QMessageBox::StandardButton button) {
  Then([button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    QAbstractButton* b = box->button(button);
    ASSERT_NE(b, nullptr) << box->text().toStdString();
    b->click();
  });
}

void Modal_Answers::Poll() {
  QWidget* w = QApplication::activeModalWidget();
  // A dialog stays active over many polls; last_ keeps it from using up a second handler. As a
  // QPointer it turns null when the dialog is destroyed, so a new dialog at the same address is
  // still noticed.
  if (!w || !w->isVisible() || w == last_) return;
  last_ = w;
  if (auto* box = qobject_cast<QMessageBox*>(w)) seen << box->text();
  if (handlers_.empty()) {
    seen << QStringLiteral("unexpected: ") + w->windowTitle();
    // Called by name, so any kind of QDialog can be closed without a cast.
    QMetaObject::invokeMethod(w, "reject");
    return;
  }
  // Taken off the queue before it runs: a handler may open another dialog, whose poll must find
  // the next entry in front.
  auto handler = std::move(handlers_.front());
  handlers_.pop_front();
  // Not from this timer's own slot: a timer is not re-entered, so a modal
  // dialog the handler opens would never be answered.
  QPointer<QWidget> target = w;
  QTimer::singleShot(0, [handler = std::move(handler), target] {
    // A dialog destroyed before the zero timer fires leaves target null, and the handler is
    // dropped.
    if (target) handler(target);
  });
}

Fake_Browser::Fake_Browser(const std::string& folder) {
  record_ = folder + "/browser.txt";
  std::string script = folder + "/browser.sh";
  Write_File(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + Q(record_) + "\n");
  QFile::setPermissions(QString::fromStdString(script), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
  // Kept apart from the value, so that a variable that was unset is unset again and not left
  // empty.
  had_ = qEnvironmentVariableIsSet("BROWSER");
  saved_ = qgetenv("BROWSER");
  qputenv("BROWSER", QByteArray::fromStdString(script));
}

Fake_Browser::~Fake_Browser() {
  if (had_) qputenv("BROWSER", saved_); else qunsetenv("BROWSER");
}

QStringList Fake_Browser::Addresses(int expected) const {
  QElapsedTimer t;
  t.start();
  QStringList lines;
  // The script runs as a separate process and may write late, so the file is polled. On a timeout
  // the lines found so far are returned, and the caller's check of the count fails.
  while (t.elapsed() < 5000) {
    lines = QString::fromStdString(Read_Text_File(record_)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() >= expected) break;
    QTest::qWait(20);
  }
  return lines;
}

// Only the pointer to the name is kept; it must outlive this object, as a string literal does.
Env_Var::Env_Var(const char* name, const std::string& value) : name_(name) {
  had_ = qEnvironmentVariableIsSet(name);
  saved_ = qgetenv(name);
  qputenv(name, QByteArray::fromStdString(value));
}

Env_Var::~Env_Var() {
  if (had_) qputenv(name_, saved_); else qunsetenv(name_);
}

std::string Read_Text_File(const std::string& path) {
  return Exists(path) ? Read_File(path) : std::string();
}

// Pictures for the README and the manual: written where
// $CVN_SCREENSHOT_DIR points (tools/screenshots.sh), else only checked.
void Save_Screenshot(QWidget* w, const char* name) {
  QPixmap shot = w->grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(shot.width(), 100);
  QByteArray dir = qgetenv("CVN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(QString::fromUtf8(dir));
    EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name)));
  }
}

std::string Http_Get(const std::string& address) {
  const std::string head = "http://127.0.0.1:";
  if (address.compare(0, head.size(), head) != 0) return std::string();
  size_t slash = address.find('/', head.size());
  if (slash == std::string::npos) return std::string();
  std::string port = address.substr(head.size(), slash - head.size());
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    // The request asks the server to close the connection afterwards; that close is what ends the
    // read loop below.
    std::string req = "GET " + address.substr(slash) + " HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                      "\r\nConnection: close\r\n\r\n";
    if (write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return answer;
}

void Stop_Viewer_Server(const std::string& log_dir) {
  std::string canonical = Canonical_Log_Dir(log_dir), why;
  if (canonical.empty()) return;
  // The server writes its state file just after it has told its address.
  for (int i = 0; i < 100; ++i) {
    Server_State s;
    // The pid must be positive: kill() with zero or a negative number signals a whole group of
    // processes.
    if (Server_State_Read(Server_State_Path(canonical, &why), canonical, &s) && s.pid > 0) {
      kill(static_cast<pid_t>(s.pid), SIGTERM);
      return;
    }
    // A hundred tries of 20 ms allow about two seconds before the failure is reported.
    QTest::qWait(20);
  }
  ADD_FAILURE() << "no viewer server found for " << log_dir;
}
